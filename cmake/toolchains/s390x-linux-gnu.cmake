# Cross build for Debian s390x (big-endian) (g++-s390x-linux-gnu, qemu-user).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TXB_CROSS_TRIPLET s390x-linux-gnu)
set(TXB_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
