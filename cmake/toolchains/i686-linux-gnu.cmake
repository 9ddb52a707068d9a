# Cross build for Debian i386 (g++-i686-linux-gnu, qemu-user).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TXB_CROSS_TRIPLET i686-linux-gnu)
set(TXB_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
