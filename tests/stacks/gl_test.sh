#!/usr/bin/env bash
# The GL stack (examples/stacks/gl/) on the suite's tagged photos, run as a
# process that has set the user's decimal-comma locale, with no display
# (EGL's surfaceless platform) and Mesa's software rasteriser:
# - every photo upright, letterboxed into frames of other shapes, the
#   controls not;
# - a variant with the points column's call is caught on 6 and 8 of each
#   shape, where the two columns' quarter turns differ (5 and 7 are the
#   same turn either way, through the mirror): 4 of 16;
# - a variant that writes the rows as glReadPixels gives them, bottom row
#   first, shows every photo upside down: 16 of 16.
# usage: gl_test.sh SHOW POINTS_COLUMN ROWS_UNFLIPPED CHECKER GUIDE PHOTOS OUTPUT PYTHON
set -uo pipefail
program=$1 points_column=$2 rows_unflipped=$3 checker=$4 guide=$5 photos=$6 output=$7 python=$8
export LC_ALL=C LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
# Mesa's shader cache in the test's output, not the home folder's.
export XDG_CACHE_HOME=$output/cache
unset LANGUAGE DISPLAY WAYLAND_DISPLAY
# shellcheck source=tests/stacks/stack_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack_checks.sh"

show() { in_user_locale "$program" "$2" "$1" "${@:3}"; }
check_photos
show() { in_user_locale "$points_column" "$2" "$1" "${@:3}"; }
check_variant "the points column's call" 4
show() { in_user_locale "$rows_unflipped" "$2" "$1" "${@:3}"; }
check_variant "the read-back rows written bottom row first" 16

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: the GL program upright on every photo and letterboxed, with no display; the controls and both variants caught"
