#!/bin/sh
# Runs a target program under user-mode emulation with the cross C library.
# usage: qemu-run.sh QEMU PREFIX PROGRAM [ARGUMENT...]
# The target's loader comes from PREFIX (/usr/TRIPLE), and so must its C
# library: where the same architecture's libc6 is also installed through
# multiarch, the loader would otherwise take it from /lib/TUPLE, which it
# searches first, and a loader and a C library of two builds do not work
# together (threads hang). The caller's own LD_LIBRARY_PATH stays in front.
qemu=$1 prefix=$2
shift 2
exec "$qemu" -L "$prefix" -E "LD_LIBRARY_PATH=${LD_LIBRARY_PATH:+$LD_LIBRARY_PATH:}$prefix/lib" "$@"
