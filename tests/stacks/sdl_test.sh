#!/usr/bin/env bash
# The SDL 2 stack (examples/stacks/sdl/) on the suite's tagged photos, run
# as a process that has set the user's decimal-comma locale, with no video
# driver to find (SDL_VIDEODRIVER names none that exists):
# - every photo upright, letterboxed into frames of other shapes, the
#   controls not;
# - a variant that reads the tag as little-endian is caught on 3, 5 and 7
#   of each shape, which the suite's photos store big-endian: 6 of 16.
# usage: sdl_test.sh SHOW LITTLE_ENDIAN CHECKER GUIDE PHOTOS OUTPUT PYTHON
set -uo pipefail
program=$1 little_endian=$2 checker=$3 guide=$4 photos=$5 output=$6 python=$7
export LC_ALL=C SDL_VIDEODRIVER=none-at-all
unset LANGUAGE DISPLAY WAYLAND_DISPLAY
# shellcheck source=tests/stacks/stack_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack_checks.sh"

show() { in_user_locale "$program" "$2" "$1" "${@:3}"; }
check_photos
show() { in_user_locale "$little_endian" "$2" "$1" "${@:3}"; }
check_variant "the tag read as little-endian" 6

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: the SDL program upright on every photo and letterboxed, with no video driver; the controls and the variant caught"
