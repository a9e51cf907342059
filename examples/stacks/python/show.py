#!/usr/bin/env python3
"""A photo shown upright with Pillow or OpenCV: the JPEG opened as stored,
its EXIF orientation read with Pillow, M from the library through ctypes,
looked up by Pillow's Image.transform or OpenCV's warpAffine with
WARP_INVERSE_MAP, and saved as PNG. With a frame of another shape, the
picture is letterboxed. RECIPES holds the guide's pillow_lookup.py and
opencv_warp.py.
  PYTHONPATH=RECIPES python3 show.py IN OUT.png [WIDTHxHEIGHT] [--with pillow|opencv]
"""
import argparse
import ctypes
import locale
import re
import sys

import cv2
import numpy as np
from opencv_warp import opencv_lookup
from PIL import Image
from pillow_lookup import pillow_show

library = ctypes.CDLL("libliborvane.so.0")
calculate = library.orvane_calculate
calculate.argtypes = [ctypes.c_int32, ctypes.c_int32, ctypes.c_uint8, ctypes.c_bool,
                      ctypes.c_bool, ctypes.c_double, ctypes.c_double]
# A pointer, not c_char_p: ctypes would copy the text and lose the block,
# which the C library's free must release.
calculate.restype = ctypes.c_void_p
libc = ctypes.CDLL("libc.so.6")
libc.free.argtypes = [ctypes.c_void_p]

# The guide's EXIF table, its "lookup, y down" column: EXIF value to
# (to_degrees, mirror_mode). Any other value is shown as stored.
LOOKUP = {1: (0, 0), 2: (0, 1), 3: (180, 0), 4: (180, 1),
          5: (270, 1), 6: (270, 0), 7: (90, 1), 8: (90, 0)}


def matrix(to_degrees, mirror_mode):
    """M's nine numbers, row by row. The text has the decimal mark of the
    process's numeric locale, "," once something has called setlocale (a GUI
    toolkit does); the six digits after every mark split it all the same."""
    block = calculate(0, to_degrees, mirror_mode, False, False, 1.0, 1.0)
    if not block:
        sys.exit("show.py: no matrix from the library")
    try:
        text = ctypes.string_at(block).decode("ascii")
    finally:
        libc.free(block)
    mark = locale.localeconv()["decimal_point"]
    entry = rf"(-?\d+{re.escape(mark)}\d{{6}})"
    found = re.fullmatch(";".join([",".join([entry] * 3)] * 3), text)
    if found is None:
        sys.exit(f"show.py: not nine numbers: '{text}'")
    return [float(value.replace(mark, ".")) for value in found.groups()]


def letterbox(upright_width, upright_height, frame_width, frame_height):
    """x, y, width, height of the upright picture whole and centred in the
    frame (letterbox.h for the lookup reading): there the library's fit
    fills and crops, so the call has none and M spans this box."""
    scale = min(frame_width / upright_width, frame_height / upright_height)
    width, height = int(upright_width * scale + 0.5), int(upright_height * scale + 0.5)
    return (frame_width - width) // 2, (frame_height - height) // 2, width, height


def main():
    parser = argparse.ArgumentParser(description="A JPEG shown upright, saved as PNG.")
    parser.add_argument("input")
    parser.add_argument("output")
    parser.add_argument("frame", nargs="?", help="WIDTHxHEIGHT (default: the upright size)")
    parser.add_argument("--with", dest="backend", choices=("pillow", "opencv"), default="pillow")
    args = parser.parse_args()
    size = re.fullmatch(r"([1-9]\d{0,4})x([1-9]\d{0,4})", args.frame or "1x1")
    if size is None:
        parser.error(f"not WIDTHxHEIGHT: {args.frame}")
    photo = Image.open(args.input)  # the stored pixels: Image.open does not turn
    to_degrees, mirror_mode = LOOKUP.get(photo.getexif().get(0x0112, 1), (0, 0))
    m = matrix(to_degrees, mirror_mode)
    # The upright size: EXIF 5 to 8 exchange the stored width and height.
    upright = (photo.height, photo.width) if to_degrees in (90, 270) else photo.size
    frame = (int(size[1]), int(size[2])) if args.frame else upright
    x, y, width, height = letterbox(*upright, *frame)
    if args.backend == "pillow":
        shown = Image.new("RGB", frame)  # black where the picture does not reach
        shown.paste(pillow_show(photo.convert("RGB"), m, width, height), (x, y))
        shown.save(args.output)
        return
    # cv2.imread turns the picture by its tag unless told not to.
    picture = cv2.imread(args.input, cv2.IMREAD_COLOR | cv2.IMREAD_IGNORE_ORIENTATION)
    h, w = picture.shape[:2]
    shown = np.zeros((frame[1], frame[0], 3), np.uint8)
    shown[y:y + height, x:x + width] = cv2.warpAffine(
        picture, opencv_lookup(m, w, h, width, height), (width, height),
        flags=cv2.INTER_LINEAR | cv2.WARP_INVERSE_MAP)
    if not cv2.imwrite(args.output, shown):
        sys.exit(f"show.py: cannot write {args.output}")


if __name__ == "__main__":
    main()
