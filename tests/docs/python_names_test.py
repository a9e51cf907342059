#!/usr/bin/env python3
"""What the README tells Python users: the library is called liborvane, so
ctypes.util.find_library("orvane") finds nothing, find_library("liborvane")
gives the soname, and the soname loads it. Run with the library's folder on
LD_LIBRARY_PATH."""
import ctypes
import ctypes.util
import os
import sys

# find_library reads ld's and objdump's output: the C locale, untranslated.
os.environ["LC_ALL"] = "C"
os.environ.pop("LANGUAGE", None)

failures = 0


def expect(what, got, want):
    global failures
    if got == want:
        print(f"ok:   {what}: {got!r}")
    else:
        print(f"FAIL: {what}: got {got!r}, want {want!r}")
        failures += 1


expect('find_library("orvane")', ctypes.util.find_library("orvane"), None)
expect('find_library("liborvane")', ctypes.util.find_library("liborvane"), "libliborvane.so.0")
library = ctypes.CDLL("libliborvane.so.0")
library.orvane_calculate.restype = ctypes.c_void_p
block = library.orvane_calculate(0, 0, 0, False, False, ctypes.c_double(1), ctypes.c_double(1))
expect('CDLL("libliborvane.so.0"): the identity', ctypes.string_at(block).decode(),
       "1.000000,0.000000,0.000000;0.000000,1.000000,0.000000;0.000000,0.000000,1.000000")
ctypes.CDLL(None).free(ctypes.c_void_p(block))
sys.exit(1 if failures else 0)
