#!/usr/bin/env bash
# The Rust stack (examples/stacks/rust/) on the suite's tagged photos:
# every photo upright, letterboxed into frames of other shapes, the
# controls not; a variant that samples at x instead of the pixel's centre
# x + 0.5 leaves a black edge line wherever M flips an axis, 12 of the 16.
# usage: rust_test.sh SHOW VARIANT CHECKER GUIDE PHOTOS OUTPUT PYTHON
set -uo pipefail
program=$1 variant=$2 checker=$3 guide=$4 photos=$5 output=$6 python=$7
export LC_ALL=C
# shellcheck source=tests/stacks/stack_checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack_checks.sh"

show() { "$program" "$2" "$1" "${@:3}"; }
check_photos
show() { "$variant" "$2" "$1" "${@:3}"; }
check_variant "sampling at x, not x + 0.5" 12

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "ok: the Rust program upright on every photo and letterboxed; the controls and the variant caught"
