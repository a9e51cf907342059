#!/usr/bin/env python3
"""Writes the fuzz target's seed corpus: one 26-byte input per file.

usage: make_seeds.py DIRECTORY
Layout: from int32, to int32, mirror uint8, flags uint8 (1 relative, 2 fit),
picture double, target double, all little-endian.
"""
import struct
import sys
from pathlib import Path

RELATIVE, FIT = 1, 2
NAN = float("nan")
INF = float("inf")

SEEDS = {
    "identity": (0, 0, 0, 0, 1.0, 1.0),
    "quarter": (0, 90, 0, 0, 1.0, 1.0),
    "half": (0, 180, 0, 0, 1.0, 1.0),
    "three_quarters": (0, 270, 0, 0, 1.0, 1.0),
    "mirror_quarter": (0, 90, 1, 0, 1.0, 1.0),
    "mirror_mode_2": (0, 270, 2, 0, 1.0, 1.0),
    "relative_negative": (90, 0, 0, RELATIVE, 1.0, 1.0),
    "relative_360": (90, 450, 0, RELATIVE, 1.0, 1.0),
    "relative_wraps_32_bits": (-2147483379, 2147483647, 0, RELATIVE, 1.0, 1.0),
    "fit_wide": (0, 0, 0, FIT, 16 / 9, 4 / 3),
    "fit_quarter": (0, 90, 0, FIT, 16 / 9, 16 / 9),
    "fit_relative": (90, 180, 0, RELATIVE | FIT, 16 / 9, 9 / 16),
    "fit_nan": (0, 0, 0, FIT, NAN, 1.0),
    "fit_zero": (0, 90, 0, FIT, 0.0, 1.0),
    "fit_infinite_scale": (0, 0, 0, FIT, 1e-10, -1e300),
    "fit_inf_over_inf": (0, 0, 1, FIT, -INF, INF),
    "text_199": (0, 0, 0, FIT, 1.0, -2e118),
    "text_200": (0, 0, 0, FIT, 1.0, -2e119),
    "tie_to_even": (0, 0, 0, FIT, 1.0, 0.0234375),
    "tiny_negative": (0, 0, 0, FIT, 1.0, -1e-300),
}


def main() -> None:
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, (frm, to, mirror, flags, picture, target) in SEEDS.items():
        data = struct.pack("<iiBBdd", frm, to, mirror, flags, picture, target)
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
