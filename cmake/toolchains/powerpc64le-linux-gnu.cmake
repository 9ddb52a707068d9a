# Cross build for Debian ppc64el (g++-powerpc64le-linux-gnu, qemu-user).
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(TXB_CROSS_TRIPLET powerpc64le-linux-gnu)
set(TXB_CROSS_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
