#!/usr/bin/env python3
"""What the stacks' tests check in a drawn picture beyond the upright judge:

  frame_check.py middle PNG WIDTH HEIGHT OUT
    PNG is a frame of another shape with the picture letterboxed: writes its
    middle WIDTH x HEIGHT (the upright picture's size) to OUT, and fails if
    what lies outside it is not black;
  frame_check.py edges PNG
    fails if a line along one of the four edges is black where the line
    next to it is not: the picture drawn a pixel off.
"""
import sys

from PIL import Image


def mean(picture, box):
    region = picture.crop(box).convert("L")
    values = list(region.getdata())
    return sum(values) / len(values) if values else 0


def middle(path, width, height, out):
    frame = Image.open(path).convert("RGB")
    left, top = (frame.width - width) // 2, (frame.height - height) // 2
    if left < 0 or top < 0:
        print(f"{path}: {frame.width}x{frame.height}, smaller than {width}x{height}")
        return 1
    frame.crop((left, top, left + width, top + height)).save(out)
    # The bands beside or above and below the picture, a pixel inside.
    bands = [(0, 0, left - 1, frame.height), (left + width + 1, 0, frame.width, frame.height),
             (0, 0, frame.width, top - 1), (0, top + height + 1, frame.width, frame.height)]
    for band in bands:
        if band[2] > band[0] and band[3] > band[1] and mean(frame, band) > 8:
            print(f"{path}: not black outside the picture, in {band}")
            return 1
    return 0


def edges(path):
    picture = Image.open(path).convert("RGB")
    w, h = picture.size
    lines = {"top": ((0, 0, w, 1), (0, 1, w, 2)), "bottom": ((0, h - 1, w, h), (0, h - 2, w, h - 1)),
             "left": ((0, 0, 1, h), (1, 0, 2, h)), "right": ((w - 1, 0, w, h), (w - 2, 0, w - 1, h))}
    black = [name for name, (edge, inner) in lines.items()
             if mean(picture, edge) < mean(picture, inner) / 2]
    if black:
        print(f"{path}: a black line along the {' and '.join(black)} edge")
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "middle":
        sys.exit(middle(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]))
    if len(sys.argv) == 3 and sys.argv[1] == "edges":
        sys.exit(edges(sys.argv[2]))
    sys.exit("usage: frame_check.py middle PNG WIDTH HEIGHT OUT | edges PNG")
