#!/usr/bin/env python3
"""The guide's third way to read the text, as examples/python_caller.py
does it, under a decimal-comma locale: a Python program that calls
locale.setlocale gets the "," mark from the library, and the pattern must
still split the nine entries. The numbers must be those read in the C
locale. Run with the library's folder on LD_LIBRARY_PATH and LOCPATH
holding de_DE.UTF-8."""
import locale
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
import python_caller  # noqa: E402

# A call that puts a fit scale, a mirror and a relative turn into M, so that
# entries other than 0 and 1 are read too.
CALL = {"to_degrees": 180, "mirror_mode": 1, "from_degrees": 90, "relative": True, "fit": True,
        "picture_aspect": 16 / 9, "target_aspect": 9 / 16}

c_text = python_caller.transform(**CALL)
c_rows = python_caller.parse(c_text)
locale.setlocale(locale.LC_NUMERIC, "de_DE.UTF-8")
comma_text = python_caller.transform(**CALL)
comma_rows = python_caller.parse(comma_text)
locale.setlocale(locale.LC_NUMERIC, "C")

failures = 0
if "." in comma_text or comma_text.count(",") != 15:
    print(f"FAIL: the library's text in de_DE.UTF-8 has no decimal comma: {comma_text}")
    failures += 1
if comma_rows != c_rows:
    print(f"FAIL: read in de_DE.UTF-8 {comma_rows}, in the C locale {c_rows}")
    failures += 1
if abs(c_rows[1][0] + 0.316406) > 1e-6:
    print(f"FAIL: the C locale's text {c_text} is not the fit expected")
    failures += 1
if failures == 0:
    print("ok: the fixed-shape pattern reads the decimal-comma text as the C locale's")
sys.exit(1 if failures else 0)
