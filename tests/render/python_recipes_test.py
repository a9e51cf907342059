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


def table_cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def decoder_table():
    """The guide's decoder table: {decoder: what it says of the turn}, the
    column found by its header."""
    lines = open(guide, encoding="utf-8").read().splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("| decoder |"))
    column = table_cells(lines[start]).index("turns by the tag?")
    rows = {}
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        cells = table_cells(line)
        rows[cells[0]] = cells[column]
    return rows


def decoder(name):
    """The claim of the one decoder whose name holds NAME."""
    [claim] = [claim for decoder, claim in DECODERS.items() if name in decoder]
    return claim


def turns(claim):
    """Whether a claim says the decoder turns: it starts "yes", or "never" or
    "only through" for a decoder that does not."""
    word = claim.split()[0].strip(",:;")
    if word not in ("yes", "never", "only"):
        raise ValueError(f"the guide's decoder table says {claim!r}: neither yes nor never")
    return word == "yes"


def spans(claim):
    """The claim's code spans, in order."""
    return re.findall(r"`([^`]+)`", claim)


def partial_turn_rule():
    """The guide's rule for a decoder that turned the picture part of the way:
    from_degrees for a quarter turn clockwise in the points and the lookup
    reading (y down), the mirrored values, and what from_degrees is taken
    from for them in the points reading."""
    text = " ".join(open(guide, encoding="utf-8").read().split())
    rule = re.search(r"in the points reading with y down, (\d+) for a quarter turn clockwise; "
                     r"in the lookup reading the inverse, (\d+) for it\. In the points reading the "
                     r"mirror, which acts first, reverses that turn for the mirrored values "
                     r"([\d, and]+): there `from_degrees` is (\d+) minus it", text)
    if not rule:
        raise ValueError("the guide's rule for a decoder that turned part of the way is not found")
    mirrored = {int(v) for v in re.findall(r"\d+", rule.group(3))}
    return int(rule.group(1)), int(rule.group(2)), mirrored, int(rule.group(4))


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
DECODERS = decoder_table()
opencv_claim, pillow_claim = decoder("cv2.imread"), decoder("Pillow")
ffmpeg_claim, libavcodec_claim = decoder("the `ffmpeg` program"), decoder("libavcodec")
gstreamer_claim = decoder("GStreamer")
# OpenCV keeps the stored pixels with the flag the guide names; Pillow turns
# only through the function it names.
opencv_keeps = getattr(cv2, re.search(r"not with `cv2\.(\w+)`", opencv_claim).group(1))
pillow_turner = re.search(r"only through `([\w.]+)`", pillow_claim).group(1)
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

    # Pillow: as the guide's decoder table says, Image.open and the one
    # function it names.
    with Image.open(path) as opened:
        check(opened.getexif().get(0x0112) == tag, f"{name}: Pillow reads tag {tag}")
        picture = opened.convert("RGB")
        module, function = pillow_turner.split(".")
        transposed = getattr({"ImageOps": ImageOps, "Image": Image}[module], function)(
            opened).convert("RGB")
    stored = np.asarray(picture)
    want = upright(stored, stored_as)
    height, width = want.shape[:2]
    if not control:
        check(np.array_equal(np.asarray(transposed), want),
              f"{name}: {pillow_turner} turns it upright")
        check(tag == 1 or np.array_equal(stored, want) == turns(pillow_claim),
              f"{name}: Image.open, the guide says {pillow_claim!r}")
    shown = pillow_lookup.pillow_show(picture, matrix(lookup[tag]), width, height,
                                      Image.Resampling.NEAREST)
    expect(np.asarray(shown), want, f"{name}: Pillow AFFINE, lookup")
    shown.save(os.path.join(output, f"pillow-{name[:-4]}.png"))

    # OpenCV: imread, and imread with the flag, as the guide's decoder table
    # says.
    stored_bgr = opencv_warp.opencv_read_stored(path)
    want_bgr = upright(stored_bgr, stored_as)
    if not control:
        shown = cv2.imread(path)
        check(np.array_equal(shown, want_bgr if turns(opencv_claim) else stored_bgr),
              f"{name}: cv2.imread, the guide says {opencv_claim!r}")
        check(np.array_equal(cv2.imread(path, cv2.IMREAD_COLOR | opencv_keeps), stored_bgr),
              f"{name}: cv2.imread with the guide's flag leaves it stored")
        check(tag == 1 or not np.array_equal(stored_bgr, want_bgr),
              f"{name}: the stored pixels are not upright")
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
# turn, made with numpy, clockwise as pixel rows run. The rest comes from a
# relative call whose from_degrees is what the guide's rule gives for that
# turn in the reading, read from the guide: a quarter's, once for each
# quarter, and in the points reading taken from the rule's number for the
# mirrored values.
points_quarter, lookup_quarter, mirrored_values, mirror_base = partial_turn_rule()
for shape in ("landscape", "portrait"):
    for value in range(1, 9):
        stored_bgr = opencv_warp.opencv_read_stored(os.path.join(photos, f"{shape}-{value}.jpg"))
        want_bgr = upright(stored_bgr, value)
        height, width = want_bgr.shape[:2]
        mirrored = value in mirrored_values
        for turned in (90, 180, 270):
            decoded = np.ascontiguousarray(np.rot90(stored_bgr, -turned // 90))
            h, w = decoded.shape[:2]
            points_from = points_quarter * turned // 90 % 360
            readings = (("points, y down",
                         (mirror_base - points_from) % 360 if mirrored else points_from,
                         opencv_warp.opencv_points, cv2.INTER_NEAREST),
                        ("lookup, y down", lookup_quarter * turned // 90 % 360,
                         opencv_warp.opencv_lookup, cv2.INTER_NEAREST | cv2.WARP_INVERSE_MAP))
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


# The ffmpeg program, libavcodec and GStreamer as the guide's decoder table
# says: the ffmpeg program by default and with the option it names (before
# -i); libavcodec's frame (through ffprobe), beside which the turn comes as a
# display matrix; GStreamer's jpegdec, the element it names first, and the
# pipeline it gives last.
ffmpeg_keeps = re.search(r"not with `(-[\w-]+)`", ffmpeg_claim).group(1)
gst_decoder = spans(gstreamer_claim)[0]
gst_turner = [span for span in spans(gstreamer_claim) if "!" in span][-1]
gst_decoder_turns = turns(gstreamer_claim.split("`", 2)[2])
with tempfile.TemporaryDirectory(dir=output) as scratch:
    for shape in ("landscape", "portrait"):
        for value in (3, 6, 7):
            path = os.path.join(photos, f"{shape}-{value}.jpg")
            turned, kept = os.path.join(scratch, "turned.png"), os.path.join(scratch, "kept.png")
            run = [["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path, turned],
                   ["ffmpeg", "-nostdin", "-v", "error", "-y", ffmpeg_keeps, "-i", path, kept]]
            for command in run:
                subprocess.run(command, check=True, timeout=60)
            stored = read_png(kept)
            check(not np.array_equal(stored, upright(stored, value)),
                  f"{shape}-{value}.jpg: ffmpeg {ffmpeg_keeps} leaves it stored")
            check(np.array_equal(read_png(turned), upright(stored, value)) == turns(ffmpeg_claim),
                  f"{shape}-{value}.jpg: the ffmpeg program, the guide says {ffmpeg_claim!r}")
            probe = subprocess.run(["ffprobe", "-v", "error", "-show_frames", "-show_entries",
                                    "frame=width,height:frame_side_data=side_data_type",
                                    "-of", "flat", path], check=True, timeout=60,
                                   capture_output=True, text=True,
                                   env=dict(os.environ, LC_ALL="C", LANGUAGE="")).stdout
            # The stored frame is as wide as the stored pixels, the turned one
            # (after a quarter turn) is not.
            check((f"frames.frame.0.width={stored.shape[1]}" not in probe) ==
                  turns(libavcodec_claim) and 'side_data_type="3x3 displaymatrix"' in probe,
                  f"{shape}-{value}.jpg: libavcodec's frame, the guide says"
                  f" {libavcodec_claim!r}, with a display matrix: {probe!r}")
            pipelines = [(f"filesrc location={path} ! {gst_decoder}", kept),
                         (f"filesrc location={path} ! {gst_turner}", turned)]
            for source, png in pipelines:
                subprocess.run(["gst-launch-1.0", "-q", *source.split(), "!", "videoconvert",
                                "!", "video/x-raw,format=RGB", "!", "pngenc", "!", "filesink",
                                f"location={png}"], check=True, timeout=60)
            # The pipeline turns it upright: from the decoder's stored pixels,
            # or to what the decoder gives if that turns it already.
            decoded, shown = read_png(kept), read_png(turned)
            check(np.array_equal(decoded, shown) if gst_decoder_turns else
                  not np.array_equal(decoded, upright(decoded, value)) and
                  np.array_equal(shown, upright(decoded, value)),
                  f"{shape}-{value}.jpg: GStreamer's {gst_decoder}, and {gst_turner}; the guide"
                  f" says {gstreamer_claim!r}")

if failures:
    print(f"{len(failures)} failures")
    sys.exit(1)
print(f"ok: {checked} photos upright with Pillow and OpenCV, controls caught; the decoders'"
      " turns and the partial-turn rule as the guide says")
