#!/usr/bin/env bash
# The Rust stack (examples/stacks/rust/) on the suite's tagged photos, run
# as a process that has set the user's decimal-comma locale: every photo
# upright, letterboxed into frames of other shapes, the controls not; a
# variant that samples at x instead of the pixel's centre x + 0.5 leaves a
# black edge line wherever M flips an axis, 12 of the 16; one that calls
# in the process's locale reads no numbers on any.
# usage: rust_test.sh SHOW VARIANT OWN_LOCALE CHECKER GUIDE PHOTOS OUTPUT PYTHON
set -uo pipefail
program=$1 variant=$2 own_locale=$3 checker=$4 guide=$5 photos=$6 output=$7 python=$8
export LC_ALL=C
# shellcheck source=tests/stacks/stack_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack_checks.sh"

show() { in_user_locale "$program" "$2" "$1" "${@:3}"; }
check_photos
show() { in_user_locale "$variant" "$2" "$1" "${@:3}"; }
check_variant "sampling at x, not x + 0.5" 12
unread=0
for shape in "${shapes[@]}"; do
  for value in 1 2 3 4 5 6 7 8; do
    in_user_locale "$own_locale" "$photos/$shape-$value.jpg" "$output/locale-$shape-$value.png" \
      2>"$output/locale-$shape-$value.txt" ||
      ! grep -qE "not nine numbers: '-?[0-9]+,[0-9]{6}," "$output/locale-$shape-$value.txt" ||
      unread=$((unread + 1))
  done
done
echo "the call in the process's locale: no numbers read on $unread of 16 photos"
[ "$unread" = 16 ] || fail "the variant in the process's locale failed to read on $unread of 16"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: the Rust program upright on every photo and letterboxed; the controls and the variant caught"
