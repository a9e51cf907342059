#!/usr/bin/env bash
# Runs the benchmark on the native release build and writes its results into
# docs/performance.md and docs/performance.svg; then the viewer's seek beside
# the ffmpeg program's (bench/seek.py), and the viewer's memory on large
# HEIC photos beside heif-convert's (bench/photo_memory.py), and its
# thumbnails beside Debian's thumbnailers (bench/thumbnail.py; THUMBNAIL_RUNS,
# default 10), into docs/performance.md too.
# usage: scripts/bench.sh [REPETITIONS]   (default 10; SEEK_REPETITIONS, default 5,
# for the seek)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

repetitions=${1:-10}
scripts/deps.sh build test bench view
cmake --preset release
cmake --build --preset release --target orvane_bench orvane orvane-view orvane-view-heif \
  orvane-view-video orvane-view-gl

out=build/release/bench
build/release/bench/orvane_bench --benchmark_repetitions="$repetitions" \
  --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true \
  --benchmark_out="$out/results.json" \
  --benchmark_out_format=json
strip -o "$out/libliborvane.stripped.so" build/release/src/libliborvane.so.0.0.0
size=$(stat -c %s "$out/libliborvane.stripped.so")
python3 bench/report.py "$out/results.json" docs/performance.md "$out/threads.dat" "$size" \
  "$repetitions"
gnuplot -e "data='$out/threads.dat'; out='docs/performance.svg'" bench/plot.gnuplot
# Five runs of each seek: 32 cases of three commands, some at 4K.
python3 bench/seek.py build/release/viewer/orvane-view "$(command -v ffmpeg)" \
  "$(command -v ffprobe)" "$out" docs/performance.md "${SEEK_REPETITIONS:-5}"
python3 bench/photo_memory.py build/release/viewer/orvane-view "$(command -v heif-convert)" \
  "$(command -v heif-enc)" "$(command -v ffmpeg)" "$out/photos" docs/performance.md
python3 bench/thumbnail.py build/release/viewer/orvane-view viewer/orvane-view.thumbnailer \
  /usr/share/thumbnailers "$(command -v ffmpeg)" "$(command -v heif-enc)" "$out/thumbnails" \
  docs/performance.md "${THUMBNAIL_RUNS:-10}"
echo "bench.sh: results written to docs/performance.md and docs/performance.svg"
