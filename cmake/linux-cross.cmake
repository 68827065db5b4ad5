# Cross-building for another Linux architecture with Debian's cross compilers
# (g++-<triplet>), the tests running under qemu-user. Included by the
# linux-<arch>.cmake files, which set:
#
#   MARVANE_CROSS_TRIPLET       the compiler's triplet (i686-linux-gnu)
#   MARVANE_CROSS_MULTIARCH     Debian's multiarch directory (i386-linux-gnu)
#   MARVANE_CROSS_PROCESSOR     CMAKE_SYSTEM_PROCESSOR
#   MARVANE_CROSS_EMULATOR      the command that runs a program of the target
#
# The target's GoogleTest and libvterm are Debian's own packages of that
# architecture, installed by multiarch (libgtest-dev:arm64 ...) under
# /usr/lib/<multiarch>: find_package and pkg-config look there alone, so the
# build machine's copies are never picked up. tools/cross.sh installs them,
# with the target's C library and C++ runtime (libc6:arm64, libstdc++6:arm64)
# that its programs run with.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${MARVANE_CROSS_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${MARVANE_CROSS_MULTIARCH})

find_program(CMAKE_C_COMPILER NAMES ${MARVANE_CROSS_TRIPLET}-gcc-12 ${MARVANE_CROSS_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${MARVANE_CROSS_TRIPLET}-g++-12 ${MARVANE_CROSS_TRIPLET}-g++ REQUIRED)

# Libraries, headers and CMake packages: the cross compiler's own tree and
# the target's multiarch directories; programs (ninja, strace) are the build
# machine's. The build machine's multiarch directory is never searched.
set(CMAKE_FIND_ROOT_PATH /usr/${MARVANE_CROSS_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
execute_process(COMMAND dpkg-architecture -qDEB_BUILD_MULTIARCH
                OUTPUT_VARIABLE marvane_build_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
if(NOT marvane_build_multiarch)
  set(marvane_build_multiarch x86_64-linux-gnu)
endif()
list(APPEND CMAKE_IGNORE_PATH /usr/lib/${marvane_build_multiarch} /lib/${marvane_build_multiarch}
     /usr/lib/${marvane_build_multiarch}/cmake/GTest)
# pkg-config reads only the target's .pc files (libvterm's).
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${MARVANE_CROSS_MULTIARCH}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# ctest and gtest_discover_tests run the target's programs through this.
# The target's dynamic loader and libraries are where its own system has
# them (/lib/ld-linux-aarch64.so.1, /usr/lib/aarch64-linux-gnu), from the
# same multiarch packages, so qemu-user needs no library prefix: with one
# (-L /usr/<triplet>), qemu-user 7.2 hangs the child of every fork of a
# dynamically linked program, and hides / from a directory listing.
set(CMAKE_CROSSCOMPILING_EMULATOR ${MARVANE_CROSS_EMULATOR})

# The Debian architecture of the package (cmake/Install.cmake).
set(MARVANE_DEB_HOST_ARCH ${MARVANE_CROSS_DEB_ARCH})
