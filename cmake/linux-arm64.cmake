# arm64 (64-bit ARMv8: the Raspberry Pi 3 and later on a 64-bit system),
# cross-built with g++-aarch64-linux-gnu and run under qemu-aarch64.
set(MARVANE_CROSS_TRIPLET aarch64-linux-gnu)
set(MARVANE_CROSS_MULTIARCH aarch64-linux-gnu)
set(MARVANE_CROSS_PROCESSOR aarch64)
set(MARVANE_CROSS_DEB_ARCH arm64)
set(MARVANE_CROSS_LOADER ld-linux-aarch64.so.1)
# The emulated processor is the ARMv8 core of the Raspberry Pi 3 and Zero 2
# W, the oldest boards the package is for: an instruction that it lacks
# fails the tests.
set(MARVANE_CROSS_EMULATOR /usr/bin/qemu-aarch64 -cpu cortex-a53)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
