#!/usr/bin/env bash
# The Vulkan stack (examples/stacks/vulkan/) on Mesa's lavapipe, on the
# suite's tagged photos, run as a process that has set the user's
# decimal-comma locale:
# - every photo upright, letterboxed into frames of other shapes, the
#   controls not;
# - a variant with the points column's call is caught on 6 and 8 of each
#   shape, where the lookup column's turn goes the other way: 4 of 16;
# - with the negative-height viewport that code from GL sets, every photo
#   comes out turned over top to bottom (16 of 16), and with the y-up
#   column's call as well it is still not upright on any;
# - with that viewport and the guide's remedy (the output point's y negated
#   in the vertex shader) every photo is upright again, letterboxed too,
#   the controls not.
# usage: vulkan_test.sh SHOW POINTS NEGATIVE NEGATIVE_Y_UP NEGATED_Y CHECKER GUIDE PHOTOS OUTPUT PYTHON
set -uo pipefail
program=$1 points=$2 negative=$3 negative_y_up=$4 negated_y=$5 checker=$6 guide=$7 photos=$8
output=$9 python=${10}
export LC_ALL=C
unset LANGUAGE
# shellcheck source=tests/stacks/stack_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack_checks.sh"

# judged_all EXPECT NAME: the program show runs now, judged EXPECT
# (turned-over or not-upright: a wrong turn, not a stray block) on all 16.
judged_all() {
  local shape value before=$failures
  for shape in "${shapes[@]}"; do
    for value in 1 2 3 4 5 6 7 8; do
      shown "$1" "$2-$shape-$value" "$shape" "$shape-$value.jpg"
    done
  done
  echo "$2: $1 on $((16 - failures + before)) of 16 photos"
}

# show OUT IN [WIDTHxHEIGHT]: the program named by running.
show() { in_user_locale "$running" "$2" "$1" "${@:3}"; }
running=$program
check_photos
running=$points
check_variant "the points column's call" 4
running=$negative
check_variant "the negative-height viewport" 16
judged_all turned-over negative-viewport
running=$negative_y_up
judged_all not-upright negative-viewport-y-up
running=$negated_y
echo "the negative-height viewport with the output point's y negated:"
output=$output/negated-y
mkdir -p "$output" || fail "cannot make $output"
check_photos

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: the Vulkan program upright on every photo and letterboxed; the controls and the variants caught, the remedy upright"
