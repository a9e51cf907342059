#!/usr/bin/env python3
"""The guide's Python answer, as examples/python_caller.py carries it out,
with the library's text in a block above 4 GiB: there a pointer cut to 32
bits, as ctypes' default restype int cuts it, reads the wrong memory. glibc
puts every block in a mapping of its own, high in the address space, when
its mmap threshold is 0 (GLIBC_TUNABLES, set here for the child processes).
The control is the same caller with the restype left as int, which must not
give the text.
usage: python_block_test.py PYTHON_CALLER"""
import os
import subprocess
import sys

caller = sys.argv[1]
environment = dict(os.environ, GLIBC_TUNABLES="glibc.malloc.mmap_threshold=0")
failures = 0


def run(program):
    return subprocess.run([sys.executable, "-c", program], env=environment, capture_output=True,
                          text=True, timeout=60, check=False)


# Runs the caller's file under another name than __main__, so that its
# main() is left alone, and takes its globals.
load = f"""
import ctypes, runpy, types
caller = types.SimpleNamespace(**runpy.run_path({caller!r}, run_name="python_caller"))
"""
# Where the block lies, so that the control means something.
address = run(load + """
block = caller.calculate(0, 270, 1, False, False, 1.0, 1.0)
print(block)
caller.libc.free(block)
""")
if address.returncode != 0 or not address.stdout.strip().isdigit():
    print(f"FAIL: no block address: {address.stdout} {address.stderr}")
    sys.exit(1)
if int(address.stdout) < 1 << 32:
    print(f"FAIL: the block is at {int(address.stdout):#x}, below 4 GiB: the test shows nothing")
    sys.exit(1)
print(f"ok:   the block is at {int(address.stdout):#x}")

want = "0.000000,1.000000,0.000000;1.000000,0.000000,0.000000;0.000000,0.000000,1.000000"
text = run(load + "print(caller.transform(270, 1))")
if text.returncode == 0 and text.stdout.strip() == want:
    print(f"ok:   transform(270, 1) gives {want}")
else:
    print(f"FAIL: transform(270, 1): exit {text.returncode}, {text.stdout!r} {text.stderr}")
    failures += 1

control = run(load + "caller.calculate.restype = ctypes.c_int\nprint(caller.transform(270, 1))")
if control.returncode == 0 and control.stdout.strip() == want:
    print("FAIL: the control, restype int, gave the text too")
    failures += 1
else:
    print(f"ok:   the control, restype int, fails (exit {control.returncode})")
sys.exit(1 if failures else 0)
