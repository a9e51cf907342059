# Cross build for 32-bit x86 Linux (Debian i386).
set(ORVANE_TARGET_PROCESSOR i686)
set(ORVANE_TARGET_TRIPLE i686-linux-gnu)
set(ORVANE_TARGET_MULTIARCH i386-linux-gnu)
set(ORVANE_TARGET_QEMU qemu-i386)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
