# armhf (32-bit ARMv7 with hardware floating point: the Raspberry Pi 2 and
# later on a 32-bit system), cross-built with g++-arm-linux-gnueabihf and run
# under qemu-arm.
set(MARVANE_CROSS_TRIPLET arm-linux-gnueabihf)
set(MARVANE_CROSS_MULTIARCH arm-linux-gnueabihf)
set(MARVANE_CROSS_PROCESSOR armv7l)
set(MARVANE_CROSS_DEB_ARCH armhf)
set(MARVANE_CROSS_LOADER ld-linux-armhf.so.3)
# The emulated processor is the ARMv7 core of the Raspberry Pi 2, the oldest
# board the package is for: an instruction that it lacks fails the tests.
set(MARVANE_CROSS_EMULATOR /usr/bin/qemu-arm -cpu cortex-a7)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
