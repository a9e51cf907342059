#!/usr/bin/env python3
"""The viewer's thumbnails beside Debian's thumbnailer for each type, as a
file manager runs them: each command is its .thumbnailer entry's Exec line
with the field codes put in (%s 256), run without a shell. For each input
(made here, once: JPEG 1800x1200 and 24 MP, HEIC 1800x1200 and 48 MP,
1080p and 2160p H.264), orvane-view as its entry runs it, the same with
--renderer gl, and the peer, interleaved. Time is wall-clock from start to
exit, peak memory the resident high-water mark (ru_maxrss, from wait4);
both medians. Writes the table between the thumbnail markers of
docs/performance.md.

usage: thumbnail.py VIEWER VIEWER_ENTRY THUMBNAILERS_DIR FFMPEG HEIF_ENC WORK_DIR
                    PERFORMANCE.md RUNS [--tiny]
--tiny makes small inputs, for a test that only keeps the script working.
"""
import os
import shlex
import statistics
import subprocess
import sys
import time
import urllib.parse

import measure

BEGIN = "<!-- thumbnails:begin -->"
END = "<!-- thumbnails:end -->"
SIZE = 256
TIME = "/usr/bin/time"  # GNU time, Debian's time package
REPORT = "thumbnail-time.txt"  # GNU time's report, in the work folder (main sets it)
# Photo-like content: a fractal's smooth gradients and sharp edges, scaled
# up and given the grain of a camera's sensor, so that a 24 MP JPEG is some
# 6 MB, as a camera's is.
PHOTO = ("mandelbrot=size=600x400:start_scale=1.5:end_pts=1,scale={w}:{h}:flags=bicubic,"
         "noise=alls=12:allf=t,format={fmt}")
VIDEO = "testsrc2=size={w}x{h}:rate=30,noise=alls=8:allf=t"
#          name, kind, width, height, peer entry
INPUTS = (("JPEG 1800x1200", "jpeg", 1800, 1200, "gdk-pixbuf-thumbnailer.thumbnailer"),
          ("JPEG 24 MP", "jpeg", 6000, 4000, "gdk-pixbuf-thumbnailer.thumbnailer"),
          ("HEIC 1800x1200", "heic", 1800, 1200, "heif.thumbnailer"),
          ("HEIC 48 MP", "heic", 8000, 6000, "heif.thumbnailer"),
          ("1080p H.264", "h264", 1920, 1080, "ffmpegthumbnailer.thumbnailer"),
          ("2160p H.264", "h264", 3840, 2160, "ffmpegthumbnailer.thumbnailer"))
TINY = {"jpeg": (320, 240), "heic": (320, 240), "h264": (320, 240)}


def exec_line(entry_path):
    """The Exec value of a .thumbnailer file's [Thumbnailer Entry] group."""
    group = None
    with open(entry_path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                group = line
            elif group == "[Thumbnailer Entry]" and line.split("=", 1)[0].strip() == "Exec":
                return line.split("=", 1)[1].strip()
    raise SystemExit(f"thumbnail.py: {entry_path} has no Exec line")


def command(exec_value, program, before, input_path, output):
    """The Exec line's words (desktop entries quote as a shell's double
    quotes do, which shlex follows here) with the field codes put in;
    'program', if given, in place of the first word and 'before' after it."""
    codes = {"%i": input_path, "%u": "file://" + urllib.parse.quote(os.path.abspath(input_path)),
             "%o": output, "%s": str(SIZE), "%%": "%"}
    words = []
    for word in shlex.split(exec_value):
        for code, value in codes.items():
            word = word.replace(code, value)
        words.append(word)
    if program is not None:
        words[0] = program
    return words[:1] + before + words[1:]


def make(ffmpeg, heif_enc, work, kind, width, height):
    """The input of this kind and size, made once."""
    name = os.path.join(work, f"thumbnail-{kind}-{width}x{height}")
    path = name + {"jpeg": ".jpg", "heic": ".heic", "h264": ".mp4"}[kind]
    if os.path.exists(path):
        return path
    run = [ffmpeg, "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i"]
    if kind == "jpeg":
        subprocess.run(run + [PHOTO.format(w=width, h=height, fmt="yuvj420p"), "-frames:v", "1",
                              "-q:v", "3", path + ".part.jpg"], check=True)
    elif kind == "heic":
        png = name + ".png"
        subprocess.run(run + [PHOTO.format(w=width, h=height, fmt="rgb24"), "-frames:v", "1", png],
                       check=True)
        subprocess.run([heif_enc, "-q", "80", "-p", "preset=ultrafast", "-o",
                        path + ".part.heic", png], check=True, stdout=subprocess.DEVNULL)
        os.remove(png)
    else:
        subprocess.run(run + [VIDEO.format(w=width, h=height), "-t", "3", "-c:v", "libx264",
                              "-preset", "veryfast", "-pix_fmt", "yuv420p",
                              path + ".part.mp4"], check=True)
    os.rename(path + ".part" + os.path.splitext(path)[1], path)
    return path


def measured(words):
    """Seconds and peak resident set (MiB) of one run of 'words', which must
    succeed. The peak is GNU time's, whose child it is: a child of this
    process would count Python's own resident set, which fork and exec pass
    on to the child's high-water mark."""
    report = REPORT
    start = time.perf_counter()
    status = subprocess.run([TIME, "-f", "%M", "-o", report, *words], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    seconds = time.perf_counter() - start
    if status != 0:
        raise SystemExit(f"thumbnail.py: {shlex.join(words)} failed ({status})")
    with open(report, encoding="ascii") as f:
        peak_kib = int(f.read().split()[-1])
    os.remove(report)
    return seconds, peak_kib / 1024


def main() -> None:
    viewer, viewer_entry, entries, ffmpeg, heif_enc, work, doc_path, runs = sys.argv[1:9]
    tiny = "--tiny" in sys.argv[9:]
    runs = int(runs)
    os.makedirs(work, exist_ok=True)
    global REPORT
    REPORT = os.path.join(work, REPORT)
    viewer = os.path.abspath(viewer)
    started = time.perf_counter()
    rows = []
    worst_time = worst_memory = 0.0
    for name, kind, width, height, peer in INPUTS:
        if tiny:
            width, height = TINY[kind]
        path = make(ffmpeg, heif_enc, work, kind, width, height)
        out = os.path.join(work, "thumbnail-out.png")
        own, theirs = exec_line(viewer_entry), exec_line(os.path.join(entries, peer))
        commands = {
            "entry": command(own, viewer, [], path, out),
            "gl": command(own, viewer, ["--renderer", "gl"], path, out),
            "peer": command(theirs, None, [], path, out),
        }
        # One run of each first, not counted: the input into the page cache,
        # the libraries too.
        measure.interleaved(commands, 1, measured)
        results = measure.interleaved(commands, runs, measured)
        seconds = {k: statistics.median(r[0] for r in v) for k, v in results.items()}
        peak = {k: statistics.median(r[1] for r in v) for k, v in results.items()}
        time_ratio = seconds["entry"] / seconds["peer"]
        memory_ratio = peak["entry"] / peak["peer"]
        worst_time, worst_memory = max(worst_time, time_ratio), max(worst_memory, memory_ratio)
        rows.append(
            f"| {name} | {os.path.basename(shlex.split(theirs)[0])} | {seconds['entry'] * 1000:.0f} "
            f"| {seconds['gl'] * 1000:.0f} | {seconds['peer'] * 1000:.0f} | {time_ratio:.2f} "
            f"| {seconds['gl'] / seconds['peer']:.2f} | {peak['entry']:.0f} / {peak['gl']:.0f} "
            f"/ {peak['peer']:.0f} | {memory_ratio:.2f} |")
    lines = [BEGIN, "",
             f"Medians of {runs} runs each, interleaved, after one run of each not counted, "
             f"on {os.cpu_count()} CPUs; the whole run took "
             f"{time.perf_counter() - started:.0f} s. The largest ratios: "
             f"{worst_time:.2f} in time, {worst_memory:.2f} in peak memory.", "",
             "| input | peer | orvane-view (ms) | with `--renderer gl` (ms) | peer (ms) "
             "| time, viewer / peer | gl / peer | peak memory, viewer / gl / peer (MiB) "
             "| peak memory, viewer / peer |",
             "|---|---|---:|---:|---:|---:|---:|---:|---:|", *rows, "", END]
    measure.write_between_markers(doc_path, lines)


if __name__ == "__main__":
    main()
