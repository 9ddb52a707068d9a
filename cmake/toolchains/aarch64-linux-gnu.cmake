# Cross build for Debian arm64 (g++-aarch64-linux-gnu, qemu-user).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TXB_CROSS_TRIPLET aarch64-linux-gnu)
set(TXB_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
