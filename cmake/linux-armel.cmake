# armel (32-bit ARMv5 and later, soft-float calls: the Raspberry Pi 1 and
# Zero), cross-built with g++-arm-linux-gnueabi and run under qemu-arm.
set(MARVANE_CROSS_TRIPLET arm-linux-gnueabi)
set(MARVANE_CROSS_MULTIARCH arm-linux-gnueabi)
set(MARVANE_CROSS_PROCESSOR arm)
set(MARVANE_CROSS_DEB_ARCH armel)
set(MARVANE_CROSS_EMULATOR /usr/bin/qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
