#!/usr/bin/env python3
"""The viewer's seek beside the ffmpeg program's, in one run: for H.264, HEVC,
VP9 and AV1, in MP4 and Matroska, at 1080p and 4K, the second keyframe of a
3-second clip at 30 frames per second and the frame just before it, shown by
orvane-view --frame N (with each renderer) and by ffmpeg -ss T -i F
-frames:v 1, all writing a PNG. Writes the table between the seek markers of
docs/performance.md.

usage: seek.py VIEWER FFMPEG FFPROBE WORK_DIR PERFORMANCE.md REPETITIONS
"""
import os
import statistics
import subprocess
import sys
import time

import measure

BEGIN = "<!-- seek:begin -->"
END = "<!-- seek:end -->"
RATE = 30
SECONDS = 3
# A keyframe every 60 frames, at most, and none sooner: the second is at 60.
ENCODERS = {
    "H.264": ["-c:v", "libx264", "-preset", "veryfast", "-g", "60", "-keyint_min", "60",
              "-sc_threshold", "0"],
    # x265's default open GOP: the keyframe is a CRA picture, and the frame
    # before it one of its leading pictures.
    "HEVC": ["-c:v", "libx265", "-preset", "veryfast", "-x265-params",
             "keyint=60:min-keyint=60:scenecut=0:log-level=none"],
    "VP9": ["-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1",
            "-g", "60", "-keyint_min", "60"],
    "AV1": ["-c:v", "libsvtav1", "-preset", "12", "-g", "60"],
}
SIZES = {"1080p": "1920x1080", "4K": "3840x2160"}
CONTAINERS = {"MP4": "mp4", "Matroska": "mkv"}


def timed(words):
    start = time.perf_counter()
    subprocess.run(words, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def keyframes(ffprobe, video):
    """The frames, in presentation order, that the demuxer flags as keyframes."""
    out = subprocess.run(
        [ffprobe, "-v", "error", "-select_streams", "v", "-show_entries",
         "packet=pts,flags", "-of", "csv=p=0", video],
        check=True, capture_output=True, text=True, env={**os.environ, "LC_ALL": "C"}).stdout
    packets = [line.split(",") for line in out.split()]
    order = sorted(int(pts) for pts, _ in packets)
    return sorted(order.index(int(pts)) for pts, flags in packets if flags.startswith("K"))


def make(ffmpeg, work, codec, size):
    """The clip in each container: encoded once into MP4, copied into Matroska."""
    name = f"seek-{codec.replace('.', '')}-{size}"
    mp4 = os.path.join(work, name + ".mp4")
    if not os.path.exists(mp4):
        subprocess.run(
            [ffmpeg, "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
             f"testsrc2=size={SIZES[size]}:rate={RATE}", "-t", str(SECONDS),
             *ENCODERS[codec], "-pix_fmt", "yuv420p", mp4],
            check=True)
    mkv = os.path.join(work, name + ".mkv")
    if not os.path.exists(mkv):
        subprocess.run([ffmpeg, "-nostdin", "-v", "error", "-y", "-i", mp4, "-c", "copy", mkv],
                       check=True)
    return {"MP4": mp4, "Matroska": mkv}


def main() -> None:
    viewer, ffmpeg, ffprobe, work, doc_path, repetitions = sys.argv[1:7]
    repetitions = int(repetitions)
    os.makedirs(work, exist_ok=True)
    out = os.path.join(work, "seek.png")
    rows = []
    worst = 0.0
    started = time.perf_counter()
    for codec in ENCODERS:
        for size in SIZES:
            videos = make(ffmpeg, work, codec, size)
            for container, video in videos.items():
                key = keyframes(ffprobe, video)[1]
                for frame, what in ((key, "keyframe"), (key - 1, "before it")):
                    commands = {
                        "gl": [viewer, "--frame", str(frame), video, out],
                        "cairo": [viewer, "--renderer", "cairo", "--frame", str(frame), video,
                                  out],
                        "ffmpeg": [ffmpeg, "-nostdin", "-v", "error", "-y", "-ss",
                                   f"{frame / RATE:.3f}", "-i", video, "-frames:v", "1", out],
                    }
                    times = measure.interleaved(commands, repetitions, timed)
                    m = {name: statistics.median(t) for name, t in times.items()}
                    gl, cairo = m["gl"] / m["ffmpeg"], m["cairo"] / m["ffmpeg"]
                    worst = max(worst, gl, cairo)
                    rows.append(f"| {codec} | {container} | {size} | {frame} ({what}) "
                                f"| {m['gl']:.3f} | {m['cairo']:.3f} | {m['ffmpeg']:.3f} "
                                f"| {gl:.2f} | {cairo:.2f} |")
    wall = time.perf_counter() - started

    lines = [BEGIN, "",
             f"Medians of {repetitions} runs each, interleaved, on {os.cpu_count()} CPUs; "
             f"the whole run took {wall:.0f} s, making the clips included where not made before. "
             f"The largest ratio: {worst:.2f}.", "",
             "| codec | container | size | frame | gl (s) | cairo (s) | `ffmpeg -ss` (s) "
             "| gl/ffmpeg | cairo/ffmpeg |",
             "|---|---|---|---|---:|---:|---:|---:|---:|", *rows, "", END]
    measure.write_between_markers(doc_path, lines)


if __name__ == "__main__":
    main()
