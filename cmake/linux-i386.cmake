# i386 (32-bit PC), cross-built with g++-i686-linux-gnu. An amd64 machine
# runs its programs itself, with the cross toolchain's i386 loader and
# libraries (cmake/linux-cross.cmake). setarch makes the run see the 32-bit
# machine that it would have (uname says i686).
set(MARVANE_CROSS_TRIPLET i686-linux-gnu)
set(MARVANE_CROSS_MULTIARCH i386-linux-gnu)
set(MARVANE_CROSS_PROCESSOR i686)
set(MARVANE_CROSS_DEB_ARCH i386)
set(MARVANE_CROSS_LOADER ld-linux.so.2)
set(MARVANE_CROSS_EMULATOR /usr/bin/setarch i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
