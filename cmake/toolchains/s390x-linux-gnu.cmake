# Cross build for 64-bit IBM Z Linux, big-endian (Debian s390x).
set(ORVANE_TARGET_PROCESSOR s390x)
set(ORVANE_TARGET_TRIPLE s390x-linux-gnu)
set(ORVANE_TARGET_MULTIARCH s390x-linux-gnu)
set(ORVANE_TARGET_QEMU qemu-s390x)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
