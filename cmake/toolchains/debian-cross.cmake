# Cross build for a Debian architecture with Debian's cross compilers
# (g++-<triplet>), the programs and tests run under qemu-user. Included by
# one small file per architecture that sets TXB_CROSS_TRIPLET and
# TXB_CROSS_QEMU.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TXB_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TXB_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TXB_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's own C library, from the cross compiler's folder.
set(CMAKE_CROSSCOMPILING_EMULATOR ${TXB_CROSS_QEMU} -L /usr/${TXB_CROSS_TRIPLET})
