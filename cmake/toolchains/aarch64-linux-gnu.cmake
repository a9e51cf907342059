# Cross build for 64-bit Arm Linux with Debian's cross toolchain
# (g++-aarch64-linux-gnu, libc6-dev-arm64-cross). Target programs, tests
# included, run under user-mode emulation (qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ORVANE_TARGET_TRIPLE aarch64-linux-gnu)
set(ORVANE_TARGET_PREFIX "/usr/${ORVANE_TARGET_TRIPLE}"
    CACHE PATH "The target's C library and loader (Debian: libc6-arm64-cross)")

set(CMAKE_C_COMPILER "${ORVANE_TARGET_TRIPLE}-gcc")
set(CMAKE_CXX_COMPILER "${ORVANE_TARGET_TRIPLE}-g++")

# Appended, so a project can add roots of its own (-DCMAKE_FIND_ROOT_PATH=...).
list(APPEND CMAKE_FIND_ROOT_PATH "${ORVANE_TARGET_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(ORVANE_QEMU_AARCH64 qemu-aarch64)
if(NOT ORVANE_QEMU_AARCH64)
  message(FATAL_ERROR "qemu-aarch64 not found; install the Debian package qemu-user "
                      "(scripts/deps.sh aarch64)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${ORVANE_QEMU_AARCH64};-L;${ORVANE_TARGET_PREFIX}")
