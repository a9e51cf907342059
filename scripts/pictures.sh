#!/usr/bin/env bash
# Draws the pictures of docs/orientations.md with the demo.
# usage: scripts/pictures.sh [OUTPUT_DIR]   (default docs/pictures)
# It builds the native release demo first, unless ORVANE_DEMO names the demo
# command to use (the test suite passes its own build, and an emulator).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

out=${1:-docs/pictures}
if [ -n "${ORVANE_DEMO:-}" ]; then
  read -ra demo <<<"$ORVANE_DEMO"
else
  scripts/deps.sh build test view
  cmake --preset release >/dev/null
  cmake --build --preset release --target orvane-demo orvane
  demo=(build/release/examples/orvane-demo)
fi
mkdir -p "$out"

"${demo[@]}" --grid "$out/orientations.svg"
# Landscape into portrait and the reverse, without and with a quarter turn.
"${demo[@]}" --fit 16/9 9/16 --svg "$out/fit-landscape-into-portrait.svg" 0 >/dev/null
"${demo[@]}" --fit 16/9 9/16 --svg "$out/fit-landscape-into-portrait-turned.svg" 90 >/dev/null
"${demo[@]}" --fit 9/16 16/9 --svg "$out/fit-portrait-into-landscape.svg" 0 >/dev/null
"${demo[@]}" --fit 9/16 16/9 --svg "$out/fit-portrait-into-landscape-turned.svg" 90 >/dev/null
# A common case: 16:9 video mirrored, then turned a quarter, for a 4:3 screen.
"${demo[@]}" --mirror --fit 16/9 4/3 --svg "$out/fit-mirrored-quarter-turn.svg" 90 >/dev/null
echo "pictures.sh: pictures written to $out"
