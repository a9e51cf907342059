#!/usr/bin/env python3
"""The guide's Pillow and OpenCV recipes, and what the decoders do on their
own, on the suite's tagged photos (orvane-test-photos write).

usage: python_recipes_test.py GUIDE RECIPES PHOTOS OUTPUT

Each photo is opened as stored, turned with the call the guide's EXIF
table gives for its tag and renderer, with nearest-neighbour sampling, and
must equal the stored pixels turned by EXIF's definition of the value it was
stored as: exactly, so a shifted row or column fails. The controls, stored
as one of 6/8 or 5/7 and tagged as the other, must not. The library is
called through examples/python_caller.py.
"""
import os
import re
import subprocess
import sys
import tempfile

import cv2
import numpy as np
from PIL import Image, ImageOps

guide, recipes, photos, output = sys.argv[1:5]
sys.path[:0] = [recipes, os.path.join(os.path.dirname(guide), "..", "examples")]
import opencv_warp  # noqa: E402  (taken from the guide by the build)
import pillow_lookup  # noqa: E402
import python_caller  # noqa: E402

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def exif_table():
    """The guide's EXIF table: {column name: {value: (to_degrees, mirror)}}."""
    lines = open(guide, encoding="utf-8").read().splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("| EXIF |"))
    names = [cell.strip() for cell in lines[start].strip("|").split("|")]
    table = {name: {} for name in names}
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        value = int(cells[0])
        for name, cell in zip(names, cells):
            call = re.fullmatch(r"`(--mirror )?(\d+)`", cell)
            if call:
                table[name][value] = (int(call.group(2)), 1 if call.group(1) else 0)
    return table


def matrix(call):
    rows = python_caller.parse(python_caller.transform(call[0], call[1]))
    return [value for row in rows for value in row]


# EXIF's definitions: where the stored row 0 and column 0 lie when upright.
DEFINITIONS = {1: ("top", "left"), 2: ("top", "right"), 3: ("bottom", "right"),
               4: ("bottom", "left"), 5: ("left", "top"), 6: ("right", "top"),
               7: ("right", "bottom"), 8: ("left", "bottom")}


def upright(stored, value):
    """The stored pixels (rows, columns, channels) as shown upright."""
    row0, column0 = DEFINITIONS[value]
    if row0 in ("left", "right"):
        shown = stored.transpose(1, 0, 2)  # stored rows become columns
        if row0 == "right":
            shown = shown[:, ::-1]
        if column0 == "bottom":
            shown = shown[::-1, :]
    else:
        shown = stored
        if row0 == "bottom":
            shown = shown[::-1, :]
        if column0 == "right":
            shown = shown[:, ::-1]
    return np.ascontiguousarray(shown)


def differs_widely(a, b):
    """More than a quarter of the pixels differ: a turn the wrong way, not a
    stray pixel."""
    return a.shape != b.shape or np.mean(np.any(a != b, axis=2)) > 0.25


table = exif_table()
lookup, points = table["lookup, y down"], table["points, y down"]
photo_cases = []  # (file, shape, stored as, tag)
for shape in ("landscape", "portrait"):
    for value in range(1, 9):
        photo_cases.append((f"{shape}-{value}.jpg", shape, value, value))
    for stored_as, tag in ((6, 8), (8, 6), (5, 7), (7, 5)):
        photo_cases.append((f"{shape}-{stored_as}-tagged-{tag}.jpg", shape, stored_as, tag))

checked = 0
for name, shape, stored_as, tag in photo_cases:
    path = os.path.join(photos, name)
    control = stored_as != tag
    expect = (lambda got, want, what: check(differs_widely(got, want), what + " (control)")) \
        if control else (lambda got, want, what: check(np.array_equal(got, want), what))

    # Pillow: opened as stored; only exif_transpose turns it.
    with Image.open(path) as opened:
        check(opened.getexif().get(0x0112) == tag, f"{name}: Pillow reads tag {tag}")
        picture = opened.convert("RGB")
        transposed = ImageOps.exif_transpose(opened).convert("RGB")
    stored = np.asarray(picture)
    want = upright(stored, stored_as)
    height, width = want.shape[:2]
    if not control:
        check(np.array_equal(np.asarray(transposed), want),
              f"{name}: ImageOps.exif_transpose turns it upright")
        check(tag == 1 or not np.array_equal(stored, want), f"{name}: Image.open leaves it stored")
    shown = pillow_lookup.pillow_show(picture, matrix(lookup[tag]), width, height,
                                      Image.Resampling.NEAREST)
    expect(np.asarray(shown), want, f"{name}: Pillow AFFINE, lookup")
    shown.save(os.path.join(output, f"pillow-{name[:-4]}.png"))

    # OpenCV: imread turns it unless told not to.
    stored_bgr = opencv_warp.opencv_read_stored(path)
    want_bgr = upright(stored_bgr, stored_as)
    if not control:
        check(np.array_equal(cv2.imread(path), want_bgr), f"{name}: cv2.imread turns it")
        check(tag == 1 or not np.array_equal(stored_bgr, want_bgr),
              f"{name}: IMREAD_IGNORE_ORIENTATION leaves it stored")
    h, w = stored_bgr.shape[:2]
    inverse = cv2.warpAffine(stored_bgr, opencv_warp.opencv_lookup(matrix(lookup[tag]), w, h,
                                                                   width, height),
                             (width, height), flags=cv2.INTER_NEAREST | cv2.WARP_INVERSE_MAP)
    expect(inverse, want_bgr, f"{name}: OpenCV warpAffine with WARP_INVERSE_MAP, lookup")
    forward = cv2.warpAffine(stored_bgr, opencv_warp.opencv_points(matrix(points[tag]), w, h,
                                                                   width, height),
                             (width, height), flags=cv2.INTER_NEAREST)
    expect(forward, want_bgr, f"{name}: OpenCV warpAffine, points")
    cv2.imwrite(os.path.join(output, f"opencv-lookup-{name[:-4]}.png"), inverse)
    cv2.imwrite(os.path.join(output, f"opencv-points-{name[:-4]}.png"), forward)
    checked += 1


# A decoder that turned the picture part of the way: here a quarter or half
# turn, made with numpy, clockwise as pixel rows run (the points reading's
# to_degrees, with y down). The rest comes from a relative call whose
# from_degrees is the to_degrees that makes that turn in the reading: in the
# lookup reading its inverse. In the points reading the mirror, acting
# first, reverses it for 2, 4, 5 and 7.
for shape in ("landscape", "portrait"):
    for value in range(1, 9):
        stored_bgr = opencv_warp.opencv_read_stored(os.path.join(photos, f"{shape}-{value}.jpg"))
        want_bgr = upright(stored_bgr, value)
        height, width = want_bgr.shape[:2]
        mirrored = value in (2, 4, 5, 7)
        for turned in (90, 180, 270):
            decoded = np.ascontiguousarray(np.rot90(stored_bgr, -turned // 90))
            h, w = decoded.shape[:2]
            readings = (("points, y down", turned if not mirrored else (360 - turned) % 360,
                         opencv_warp.opencv_points, cv2.INTER_NEAREST),
                        ("lookup, y down", (360 - turned) % 360, opencv_warp.opencv_lookup,
                         cv2.INTER_NEAREST | cv2.WARP_INVERSE_MAP))
            for column, from_degrees, wrap, flags in readings:
                to_degrees, mirror = table[column][value]
                rows = python_caller.parse(python_caller.transform(
                    to_degrees, mirror, from_degrees=from_degrees, relative=True))
                m = [entry for row in rows for entry in row]
                shown = cv2.warpAffine(decoded, wrap(m, w, h, width, height), (width, height),
                                       flags=flags)
                check(np.array_equal(shown, want_bgr),
                      f"{shape}-{value}.jpg turned {turned} by the decoder, {column}: "
                      f"relative from {from_degrees}")


def read_png(path):
    with Image.open(path) as image:
        return np.asarray(image.convert("RGB"))


# The ffmpeg program turns a tagged JPEG by default and not with
# -noautorotate; libavcodec reports the turn beside the stored frame, as a
# display matrix. GStreamer's jpegdec never turns; videoflip
# video-direction=auto does, from the orientation tag that jpegparse reads.
with tempfile.TemporaryDirectory(dir=output) as scratch:
    for shape in ("landscape", "portrait"):
        for value in (3, 6, 7):
            path = os.path.join(photos, f"{shape}-{value}.jpg")
            turned, kept = os.path.join(scratch, "turned.png"), os.path.join(scratch, "kept.png")
            run = [["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path, turned],
                   ["ffmpeg", "-nostdin", "-v", "error", "-y", "-noautorotate", "-i", path, kept]]
            for command in run:
                subprocess.run(command, check=True, timeout=60)
            stored = read_png(kept)
            check(np.array_equal(read_png(turned), upright(stored, value)),
                  f"{shape}-{value}.jpg: ffmpeg turns it upright")
            check(not np.array_equal(stored, upright(stored, value)),
                  f"{shape}-{value}.jpg: ffmpeg -noautorotate leaves it stored")
            probe = subprocess.run(["ffprobe", "-v", "error", "-show_frames", "-show_entries",
                                    "frame=width,height:frame_side_data=side_data_type",
                                    "-of", "flat", path], check=True, timeout=60,
                                   capture_output=True, text=True,
                                   env=dict(os.environ, LC_ALL="C", LANGUAGE="")).stdout
            check(f"frames.frame.0.width={stored.shape[1]}" in probe and
                  'side_data_type="3x3 displaymatrix"' in probe,
                  f"{shape}-{value}.jpg: libavcodec's frame is stored, with a display matrix:"
                  f" {probe!r}")
            pipelines = [(f"filesrc location={path} ! jpegdec", kept),
                         (f"filesrc location={path} ! jpegparse ! jpegdec ! "
                          "videoflip video-direction=auto", turned)]
            for source, png in pipelines:
                subprocess.run(["gst-launch-1.0", "-q", *source.split(), "!", "videoconvert",
                                "!", "video/x-raw,format=RGB", "!", "pngenc", "!", "filesink",
                                f"location={png}"], check=True, timeout=60)
            stored = read_png(kept)
            check(not np.array_equal(stored, upright(stored, value)),
                  f"{shape}-{value}.jpg: GStreamer's jpegdec leaves it stored")
            check(np.array_equal(read_png(turned), upright(stored, value)),
                  f"{shape}-{value}.jpg: videoflip video-direction=auto turns it upright")

if failures:
    print(f"{len(failures)} failures")
    sys.exit(1)
print(f"ok: {checked} photos upright with Pillow and OpenCV, controls caught; "
      "ffmpeg's and GStreamer's turns as the guide says")
