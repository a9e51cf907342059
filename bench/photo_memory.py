#!/usr/bin/env python3
"""The viewer's peak memory and time on large HEIC photos, beside heif-convert's:
48 MP (8000x6000), 108 MP (12000x9000) and 200 MP (16320x12240) phone
photos, each shown by orvane-view with each renderer and converted by
heif-convert, all writing a PNG of the whole photo. The peak is the
resident set's high-water mark (the kernel's maxrss, from wait4) of each
run. Writes the table between the photo-memory markers of
docs/performance.md.

usage: photo_memory.py VIEWER HEIF_CONVERT HEIF_ENC FFMPEG WORK_DIR PERFORMANCE.md
"""
import os
import statistics
import subprocess
import sys
import time

import measure

BEGIN = "<!-- photo-memory:begin -->"
END = "<!-- photo-memory:end -->"
PHOTOS = ((48, 8000, 6000), (108, 12000, 9000), (200, 16320, 12240))
RUNS = 3


def measured(words):
    """Seconds and peak resident set (MiB) of one run of 'words'."""
    start = time.perf_counter()
    child = subprocess.Popen(words, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise SystemExit(f"photo_memory.py: {words[0]} failed ({child.returncode})")
    return seconds, usage.ru_maxrss / 1024  # ru_maxrss is in KiB on Linux


def photo(heif_enc, ffmpeg, work, width, height):
    """A HEIC of ffmpeg's test pattern at this size, made once."""
    path = os.path.join(work, f"photo-{width}x{height}.heic")
    if not os.path.exists(path):
        png = os.path.join(work, f"photo-{width}x{height}.png")
        subprocess.run(
            [ffmpeg, "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
             f"testsrc2=size={width}x{height}", "-frames:v", "1", png],
            check=True)
        subprocess.run([heif_enc, "-q", "80", "-p", "preset=ultrafast", "-o", path, png],
                       check=True, stdout=subprocess.DEVNULL)
        os.remove(png)
    return path


def main() -> None:
    viewer, heif_convert, heif_enc, ffmpeg, work, doc_path = sys.argv[1:7]
    os.makedirs(work, exist_ok=True)
    out = os.path.join(work, "photo-memory.png")
    rows = []
    for megapixels, width, height in PHOTOS:
        path = photo(heif_enc, ffmpeg, work, width, height)
        commands = {
            "viewer, gl": [viewer, path, out],
            "viewer, cairo": [viewer, "--renderer", "cairo", path, out],
            "heif-convert": [heif_convert, path, out],
        }
        for name, runs in measure.interleaved(commands, RUNS, measured).items():
            seconds = statistics.median(r[0] for r in runs)
            peak = statistics.median(r[1] for r in runs)
            rows.append(f"| {megapixels} MP ({width}x{height}) | {name} | {peak:.0f} "
                        f"| {seconds:.2f} |")

    lines = [BEGIN, "",
             f"Medians of {RUNS} runs each, interleaved, on {os.cpu_count()} CPUs.", "",
             "| photo | program | peak memory (MiB) | time (s) |",
             "|---|---|---:|---:|", *rows, "", END]
    measure.write_between_markers(doc_path, lines)


if __name__ == "__main__":
    main()
