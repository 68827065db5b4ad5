# Cross-building for another Linux architecture with Debian's cross compilers
# (g++-<triplet>), the tests running under qemu-user. Included by the
# linux-<arch>.cmake files, which set:
#
#   MARVANE_CROSS_TRIPLET       the compiler's triplet (i686-linux-gnu)
#   MARVANE_CROSS_MULTIARCH     Debian's multiarch directory (i386-linux-gnu)
#   MARVANE_CROSS_PROCESSOR     CMAKE_SYSTEM_PROCESSOR
#   MARVANE_CROSS_LOADER        the dynamic loader's file name (ld-linux.so.2)
#   MARVANE_CROSS_EMULATOR      the command that runs a program of the target
#
# The programs are linked against the cross toolchain's own C library and
# C++ runtime (libc6-<arch>-cross, libstdc++6-<arch>-cross, in
# /usr/<triplet>/lib), which the cross compiler brings along. None of the
# target's packages is installed on the build machine: multiarch would need
# the target's libc6 at exactly the build machine's version, which the
# archive does not always carry for every architecture.
#
# The test build's programs run here as they are: their interpreter is the
# cross toolchain's loader and their library path that directory and the
# target's own libraries (below), so the emulator needs no library prefix
# (qemu-user's -L loses the children of forks and hides / from a listing).
# A package's program (BUILD_TESTING off) is linked as the target's own
# system links it: /lib's loader, no library path.
#
# What the tests need of the target besides (GoogleTest, libvterm, and the
# terminal library and character-set modules of its C library) is Debian's
# packages of that architecture, unpacked by tools/cross.sh into
# MARVANE_CROSS_TARGET_ROOT (default: target-root in the build directory).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${MARVANE_CROSS_PROCESSOR})
set(CMAKE_LIBRARY_ARCHITECTURE ${MARVANE_CROSS_MULTIARCH})

find_program(CMAKE_C_COMPILER NAMES ${MARVANE_CROSS_TRIPLET}-gcc-12 ${MARVANE_CROSS_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${MARVANE_CROSS_TRIPLET}-g++-12 ${MARVANE_CROSS_TRIPLET}-g++ REQUIRED)

set(MARVANE_CROSS_TARGET_ROOT "${CMAKE_BINARY_DIR}/target-root" CACHE PATH
    "The target's Debian packages unpacked (tools/cross.sh fetches them)")
set(marvane_cross_root ${MARVANE_CROSS_TARGET_ROOT})
# The compiler checks read this file again in a directory of their own: the
# same tree there (the pkg-config settings below are the process's).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MARVANE_CROSS_TARGET_ROOT)
set(marvane_cross_libraries /usr/${MARVANE_CROSS_TRIPLET}/lib)
# Where the target's own libraries and the C library's character-set
# modules are, for the build and the tests (GCONV_PATH of the emulated runs).
set(MARVANE_CROSS_LIBRARY_DIRS ${marvane_cross_root}/usr/lib/${MARVANE_CROSS_MULTIARCH}
    ${marvane_cross_root}/lib/${MARVANE_CROSS_MULTIARCH})
# The modules are left out when the archive cannot serve them (tools/cross.sh
# says so): then it is empty.
set(MARVANE_CROSS_GCONV_PATH ${marvane_cross_root}/usr/lib/${MARVANE_CROSS_MULTIARCH}/gconv)
if(NOT IS_DIRECTORY ${MARVANE_CROSS_GCONV_PATH})
  set(MARVANE_CROSS_GCONV_PATH "")
endif()

# Libraries, headers and CMake packages: the cross compiler's own tree and
# the target's unpacked packages; programs (ninja, strace) are the build
# machine's. The build machine's multiarch directory is never searched.
set(CMAKE_FIND_ROOT_PATH /usr/${MARVANE_CROSS_TRIPLET} ${marvane_cross_root})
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
# pkg-config reads only the target's .pc files (libvterm's), their paths
# inside the unpacked tree.
set(ENV{PKG_CONFIG_LIBDIR} ${marvane_cross_root}/usr/lib/${MARVANE_CROSS_MULTIARCH}/pkgconfig:${marvane_cross_root}/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${marvane_cross_root})

if(BUILD_TESTING)
  if(NOT EXISTS ${marvane_cross_root}/usr/include/vterm.h)
    message(FATAL_ERROR "The target's packages for the tests are not unpacked in ${marvane_cross_root}: "
                        "tools/cross.sh fetches them (or configure with -DBUILD_TESTING=OFF)")
  endif()
  # DT_RPATH rather than DT_RUNPATH: it also serves the libraries' own
  # dependencies (libstdc++'s libm), which the cross loader would otherwise
  # look for in the build machine's /lib.
  list(JOIN MARVANE_CROSS_LIBRARY_DIRS ":" marvane_cross_path)
  set(marvane_cross_link "-Wl,--dynamic-linker=${marvane_cross_libraries}/${MARVANE_CROSS_LOADER} -Wl,--disable-new-dtags -Wl,-rpath,${marvane_cross_libraries}:${marvane_cross_path}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " ${marvane_cross_link}")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -Wl,--disable-new-dtags -Wl,-rpath,${marvane_cross_libraries}:${marvane_cross_path}")
endif()

# ctest and gtest_discover_tests run the target's programs through this,
# which also hands them the target's character-set modules.
list(GET MARVANE_CROSS_EMULATOR 0 marvane_cross_runner)
if(NOT MARVANE_CROSS_GCONV_PATH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MARVANE_CROSS_EMULATOR})
elseif(marvane_cross_runner MATCHES "/setarch$")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MARVANE_CROSS_EMULATOR} /usr/bin/env GCONV_PATH=${MARVANE_CROSS_GCONV_PATH})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MARVANE_CROSS_EMULATOR} -E GCONV_PATH=${MARVANE_CROSS_GCONV_PATH})
endif()

# The Debian architecture of the package (cmake/Install.cmake).
set(MARVANE_DEB_HOST_ARCH ${MARVANE_CROSS_DEB_ARCH})
