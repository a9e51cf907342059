# Cross build for 64-bit RISC-V Linux (Debian riscv64).
set(ORVANE_TARGET_PROCESSOR riscv64)
set(ORVANE_TARGET_TRIPLE riscv64-linux-gnu)
set(ORVANE_TARGET_MULTIARCH riscv64-linux-gnu)
set(ORVANE_TARGET_QEMU qemu-riscv64)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
