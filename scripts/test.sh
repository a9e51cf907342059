#!/usr/bin/env bash
# Runs the test suite.
# usage: scripts/test.sh [MODE...]
#   native   release build for this machine, every test
#   aarch64  release build for 64-bit Arm Linux, every test under qemu-aarch64
# Without a mode it runs them all. Missing Debian packages are installed
# when run as root (see scripts/deps.sh).
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

all_modes=(native aarch64)
jobs=$(nproc 2>/dev/null || echo 2)

# configure, build and run ctest for one preset
preset_suite() {
  local preset=$1
  cmake --preset "$preset" &&
    cmake --build --preset "$preset" &&
    ctest --preset "$preset" -j "$jobs"
}

mode_native() {
  scripts/deps.sh build test && preset_suite release
}

mode_aarch64() {
  scripts/deps.sh build test aarch64 && preset_suite aarch64
}

modes=("$@")
[ "${#modes[@]}" -gt 0 ] || modes=("${all_modes[@]}")
for mode in "${modes[@]}"; do
  if ! declare -F "mode_$mode" >/dev/null; then
    echo "test.sh: unknown mode '$mode' (modes: ${all_modes[*]})" >&2
    exit 2
  fi
done

passed=()
failed=()
for mode in "${modes[@]}"; do
  echo "=== test.sh: $mode"
  if "mode_$mode"; then
    passed+=("$mode")
  else
    failed+=("$mode")
    echo "=== test.sh: $mode FAILED"
  fi
done

echo
echo "=== test.sh: passed: ${passed[*]:-none}; failed: ${failed[*]:-none}"
echo "modes: ${#passed[@]} passed, ${#failed[@]} failed"
[ "${#failed[@]}" -eq 0 ]
