#!/usr/bin/env python3
"""The viewer's seek beside the ffmpeg program's, in one run: a frame late in
a 10-second 1080p H.264 MP4 at 30 frames per second, shown by orvane-view
--frame N and by ffmpeg -ss T -i F -frames:v 1, both writing a PNG. Writes
the table between the seek markers of docs/performance.md.

usage: seek.py VIEWER FFMPEG WORK_DIR PERFORMANCE.md REPETITIONS
"""
import os
import statistics
import subprocess
import sys
import time

BEGIN = "<!-- seek:begin -->"
END = "<!-- seek:end -->"
RATE = 30
# Frame 250 (8.333 s), an IDR picture with x264's default keyframe interval
# of 250; and frame 249, whose IDR picture is frame 0: the most decoding a
# seek in this file can take.
FRAMES = (250, 249)


def timed(words):
    start = time.perf_counter()
    subprocess.run(words, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main() -> None:
    viewer, ffmpeg, work, doc_path, repetitions = sys.argv[1:6]
    repetitions = int(repetitions)
    os.makedirs(work, exist_ok=True)
    video = os.path.join(work, "seek-1080p.mp4")
    if not os.path.exists(video):
        subprocess.run(
            [ffmpeg, "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
             f"testsrc2=size=1920x1080:rate={RATE}", "-t", "10", "-c:v", "libx264",
             "-pix_fmt", "yuv420p", video],
            check=True)
    out = os.path.join(work, "seek.png")
    rows = []
    for frame in FRAMES:
        commands = {
            "viewer, gl": [viewer, "--frame", str(frame), video, out],
            "viewer, cairo": [viewer, "--renderer", "cairo", "--frame", str(frame), video, out],
            "ffmpeg -ss": [ffmpeg, "-nostdin", "-v", "error", "-y", "-ss",
                           f"{frame / RATE:.3f}", "-i", video, "-frames:v", "1", out],
        }
        times = {name: [] for name in commands}
        # Interleaved, so that a drift of the machine's speed favours none.
        for _ in range(repetitions):
            for name, words in commands.items():
                times[name].append(timed(words))
        medians = {name: statistics.median(t) for name, t in times.items()}
        for name in ("viewer, gl", "viewer, cairo"):
            rows.append(f"| {frame} ({frame / RATE:.3f} s) | {name} | {medians[name]:.3f} "
                        f"| {medians['ffmpeg -ss']:.3f} "
                        f"| {medians[name] / medians['ffmpeg -ss']:.2f} |")

    lines = [BEGIN, "",
             f"Medians of {repetitions} runs each, interleaved, on {os.cpu_count()} CPUs.", "",
             "| frame | viewer | viewer (s) | `ffmpeg -ss` (s) | viewer/ffmpeg |",
             "|---|---|---:|---:|---:|", *rows, "", END]
    with open(doc_path, encoding="utf-8") as f:
        doc = f.read()
    start, end = doc.index(BEGIN), doc.index(END) + len(END)
    with open(doc_path, "w", encoding="utf-8") as f:
        f.write(doc[:start] + "\n".join(lines) + doc[end:])
    print("\n".join(lines))


if __name__ == "__main__":
    main()
