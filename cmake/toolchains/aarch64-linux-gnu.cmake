# Cross build for 64-bit Arm Linux (Debian arm64).
set(ORVANE_TARGET_PROCESSOR aarch64)
set(ORVANE_TARGET_TRIPLE aarch64-linux-gnu)
set(ORVANE_TARGET_MULTIARCH aarch64-linux-gnu)
set(ORVANE_TARGET_QEMU qemu-aarch64)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
