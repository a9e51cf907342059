#!/usr/bin/env python3
"""A Python caller: loads the library by its soname with ctypes, frees the
result with the C library's free, and parses the text into three rows.

It runs as it is wherever libliborvane.so.0 is on the loader's path
(installed, or LD_LIBRARY_PATH). Arguments: TO_DEGREES [MIRROR_MODE].
"""
import ctypes
import locale
import re
import sys

library = ctypes.CDLL("libliborvane.so.0")
calculate = library.orvane_calculate
calculate.argtypes = [
    ctypes.c_int32,  # from_degrees
    ctypes.c_int32,  # to_degrees
    ctypes.c_uint8,  # mirror_mode
    ctypes.c_bool,  # relative
    ctypes.c_bool,  # fit
    ctypes.c_double,  # picture_aspect
    ctypes.c_double,  # target_aspect
]
# A plain pointer, not c_char_p: ctypes would copy the text and lose the
# block, which the caller must free.
calculate.restype = ctypes.c_void_p

libc = ctypes.CDLL(None)
libc.free.argtypes = [ctypes.c_void_p]
libc.free.restype = None


def transform(to_degrees, mirror_mode=0, from_degrees=0, relative=False, fit=False,
              picture_aspect=1.0, target_aspect=1.0):
    block = calculate(from_degrees, to_degrees, mirror_mode, relative, fit,
                      picture_aspect, target_aspect)
    if not block:
        raise ValueError("orvane_calculate produced no text")
    try:
        return ctypes.string_at(block).decode("ascii")
    finally:
        libc.free(block)


def parse(text):
    """Nine "%.6f" entries, "," within a row and ";" between rows. The decimal
    mark is the process's numeric locale's (a Python program keeps "C" unless
    it calls locale.setlocale), so the pattern takes the mark from there and
    relies on the six digits that always follow it."""
    mark = re.escape(locale.localeconv()["decimal_point"])
    entry = rf"(-?(?:\d+{mark}\d{{6}}|inf|nan))"
    row = ",".join([entry] * 3)
    found = re.fullmatch(";".join([row] * 3), text)
    if found is None:
        raise ValueError(f"not a matrix text: {text}")
    numbers = [float(value.replace(locale.localeconv()["decimal_point"], "."))
               for value in found.groups()]
    return [numbers[0:3], numbers[3:6], numbers[6:9]]


def main():
    to_degrees = int(sys.argv[1]) if len(sys.argv) > 1 else 90
    mirror_mode = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    for row in parse(transform(to_degrees, mirror_mode)):
        print(" ".join(f"{value:10.6f}" for value in row))


if __name__ == "__main__":
    main()
