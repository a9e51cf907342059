#!/usr/bin/env bash
# The cairo stack (examples/stacks/cairo/) on the suite's tagged photos, run
# as a process that has set the user's decimal-comma locale:
# - every photo upright, letterboxed into frames of other shapes, the
#   controls not;
# - a variant with the "lookup, y down" call under the points drawing is
#   caught on 6 and 8 of each shape, the two values whose turns the columns
#   give the other way round: 4 of 16;
# - a variant whose frame keeps the stored size after a quarter turn is
#   caught on 5 to 8 of each shape: 8 of 16.
# usage: cairo_test.sh SHOW LOOKUP_COLUMN STORED_FRAME CHECKER GUIDE PHOTOS OUTPUT PYTHON
set -uo pipefail
program=$1 lookup_column=$2 stored_frame=$3 checker=$4 guide=$5 photos=$6 output=$7 python=$8
export LC_ALL=C
# shellcheck source=tests/stacks/stack_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack_checks.sh"

show() { in_user_locale "$program" "$2" "$1" "${@:3}"; }
check_photos
show() { in_user_locale "$lookup_column" "$2" "$1" "${@:3}"; }
check_variant "the lookup column's call drawn as points" 4
show() { in_user_locale "$stored_frame" "$2" "$1" "${@:3}"; }
check_variant "the frame left at the stored size" 8

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: the cairo program upright on every photo and letterboxed; the controls and both variants caught"
