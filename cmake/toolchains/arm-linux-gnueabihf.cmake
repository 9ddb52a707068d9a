# Cross build for Debian armhf (g++-arm-linux-gnueabihf, qemu-user).
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(TXB_CROSS_TRIPLET arm-linux-gnueabihf)
set(TXB_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
