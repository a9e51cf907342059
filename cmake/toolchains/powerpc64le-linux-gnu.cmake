# Cross build for 64-bit little-endian POWER Linux (Debian ppc64el).
set(ORVANE_TARGET_PROCESSOR ppc64le)
set(ORVANE_TARGET_TRIPLE powerpc64le-linux-gnu)
set(ORVANE_TARGET_MULTIARCH powerpc64le-linux-gnu)
set(ORVANE_TARGET_QEMU qemu-ppc64le)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
