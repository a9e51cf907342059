# Shared part of the cross toolchain files: Debian's cross compilers
# (g++-TRIPLE, libc6-dev-ARCH-cross), with target programs, tests included,
# run under user-mode emulation (qemu-user). An architecture's file sets
#   ORVANE_TARGET_PROCESSOR  CMAKE_SYSTEM_PROCESSOR, as uname -m names it
#   ORVANE_TARGET_TRIPLE     the cross compilers' prefix (i686-linux-gnu)
#   ORVANE_TARGET_MULTIARCH  Debian's multiarch tuple (i386-linux-gnu)
#   ORVANE_TARGET_QEMU       the emulator's program name (qemu-i386)
# and then includes this file.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR "${ORVANE_TARGET_PROCESSOR}")

set(ORVANE_TARGET_PREFIX "/usr/${ORVANE_TARGET_TRIPLE}"
    CACHE PATH "The target's C library and loader (Debian: libc6-ARCH-cross)")

set(CMAKE_C_COMPILER "${ORVANE_TARGET_TRIPLE}-gcc")
set(CMAKE_CXX_COMPILER "${ORVANE_TARGET_TRIPLE}-g++")

# Two roots, searched in this order, as the cross compiler itself searches:
# the cross C library in /usr/TRIPLE, then the whole system, where packages
# of the target architecture installed through multiarch (libfoo-dev:ARCH)
# keep their files in /usr/lib/MULTIARCH and /usr/include. The tuple names
# those directories; for i386 it is not the compilers' triple. Appended, so
# a project can put roots of its own first (-DCMAKE_FIND_ROOT_PATH=...).
set(CMAKE_LIBRARY_ARCHITECTURE "${ORVANE_TARGET_MULTIARCH}")
list(APPEND CMAKE_FIND_ROOT_PATH "${ORVANE_TARGET_PREFIX}" /)
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's pkg-config, which reads the target's .pc files in
# /usr/lib/MULTIARCH/pkgconfig: Debian's pkgconf:ARCH installs it as
# TRIPLE-pkg-config. Named, not searched for, so that without it
# find_package(PkgConfig) fails rather than fall back to the build machine's
# pkg-config, whose flags name the build machine's libraries.
set(PKG_CONFIG_EXECUTABLE "${ORVANE_TARGET_TRIPLE}-pkg-config"
    CACHE FILEPATH "The target's pkg-config (Debian: pkgconf:ARCH)")

find_program(ORVANE_QEMU "${ORVANE_TARGET_QEMU}")
if(NOT ORVANE_QEMU)
  message(FATAL_ERROR "${ORVANE_TARGET_QEMU} not found; install the Debian package qemu-user")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/qemu-run.sh;${ORVANE_QEMU};${ORVANE_TARGET_PREFIX}")
