# armel (32-bit ARMv5 and later, soft-float calls: the Raspberry Pi 1 and
# Zero), cross-built with g++-arm-linux-gnueabi and run under qemu-arm.
set(MARVANE_CROSS_TRIPLET arm-linux-gnueabi)
set(MARVANE_CROSS_MULTIARCH arm-linux-gnueabi)
set(MARVANE_CROSS_PROCESSOR arm)
set(MARVANE_CROSS_DEB_ARCH armel)
set(MARVANE_CROSS_LOADER ld-linux.so.3)
# The emulated processor is the ARMv6 core of the Raspberry Pi 1 and Zero,
# the oldest board the package is for: an instruction that it lacks fails
# the tests.
set(MARVANE_CROSS_EMULATOR /usr/bin/qemu-arm -cpu arm1176)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
