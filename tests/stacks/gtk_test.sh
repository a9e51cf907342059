#!/usr/bin/env bash
# The GTK 4 stack (examples/stacks/gtk/) on the suite's tagged photos, run
# under de_DE.UTF-8, which gtk_init_check sets itself (no preload), with no
# display:
# - every photo upright, letterboxed into frames of other shapes, the
#   controls not;
# - a variant that calls in the locale gtk_init_check set reads no numbers
#   on any photo;
# - a variant whose frame keeps the stored size after a quarter turn is
#   caught on EXIF 5 to 8, 8 of the 16.
# usage: gtk_test.sh SHOW OWN_LOCALE STORED_FRAME CHECKER GUIDE PHOTOS OUTPUT PYTHON
set -uo pipefail
program=$1 own_locale=$2 stored_frame=$3 checker=$4 guide=$5 photos=$6 output=$7 python=$8
export LC_ALL=C
unset LANGUAGE DISPLAY WAYLAND_DISPLAY
# GTK's runtime folder in the test's own, not a shared one it would make.
export XDG_RUNTIME_DIR=$output/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR" 2>/dev/null || [ -d "$XDG_RUNTIME_DIR" ]
# shellcheck source=tests/stacks/stack_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack_checks.sh"

show() { LC_ALL=de_DE.UTF-8 "$program" "$2" "$1" "${@:3}"; }
check_photos
check_unread "the call in the locale gtk_init_check set" env LC_ALL=de_DE.UTF-8 "$own_locale"
show() { LC_ALL=de_DE.UTF-8 "$stored_frame" "$2" "$1" "${@:3}"; }
check_variant "the frame of the stored size" 8

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: the GTK program upright on every photo under de_DE.UTF-8 and letterboxed; the controls and both variants caught"
