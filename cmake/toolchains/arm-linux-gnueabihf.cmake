# Cross build for 32-bit Arm Linux, hard-float (Debian armhf).
set(ORVANE_TARGET_PROCESSOR armv7l)
set(ORVANE_TARGET_TRIPLE arm-linux-gnueabihf)
set(ORVANE_TARGET_MULTIARCH arm-linux-gnueabihf)
set(ORVANE_TARGET_QEMU qemu-arm)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
