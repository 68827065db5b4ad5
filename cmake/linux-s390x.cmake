# s390x (64-bit IBM Z), the big-endian target: cross-built with
# g++-s390x-linux-gnu and run under qemu-s390x. Its C library cannot read the
# build machine's little-endian locales: the tests give it a C.UTF-8 of its
# own, made with localedef --big-endian in the build directory (LOCPATH, for
# the emulated programs only).
set(MARVANE_CROSS_TRIPLET s390x-linux-gnu)
set(MARVANE_CROSS_MULTIARCH s390x-linux-gnu)
set(MARVANE_CROSS_PROCESSOR s390x)
set(MARVANE_CROSS_DEB_ARCH s390x)
set(MARVANE_CROSS_LOADER ld64.so.1)
set(MARVANE_CROSS_BIG_ENDIAN_LOCALE ON)
set(MARVANE_CROSS_EMULATOR /usr/bin/qemu-s390x
    -E LOCPATH=${CMAKE_BINARY_DIR}/locale)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
