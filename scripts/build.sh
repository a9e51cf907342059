#!/usr/bin/env bash
# Builds the library (native release build) and runs the demo.
# usage: scripts/build.sh [DEMO ARGUMENTS...]
# Without arguments the demo shows a few typical transforms.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/deps.sh build test view render toolkits stacks
cmake --preset release
cmake --build --preset release

demo=build/release/examples/orvane-demo
if [ "$#" -gt 0 ]; then
  exec "$demo" "$@"
fi
for args in "0" "90" "--mirror 270" "--from 90 0" "--fit 16/9 4/3 0" "--fit 16/9 16/9 90"; do
  printf 'orvane-demo %-20s ' "$args"
  # shellcheck disable=SC2086 # the arguments are split on purpose
  "$demo" $args
done
