# Cross-building for 64-bit Windows with Debian's mingw-w64
# (g++-mingw-w64-x86-64), running the built programs under wine.
#
#   cmake -G Ninja -B build-win -DCMAKE_TOOLCHAIN_FILE=mingw-w64-x86_64.cmake
#
# The posix thread model: GoogleTest needs std::mutex and
# std::condition_variable, which GCC 12's libstdc++ lacks in the win32 model.
# Linked with -static, libstdc++, libgcc and winpthread all go into the .exe,
# which then needs only Windows' own DLLs (KERNEL32.dll, msvcrt.dll).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
# The -posix names pin the thread model whatever update-alternatives says
# (Debian's default is -win32).
find_program(CMAKE_C_COMPILER NAMES ${MINGW_TRIPLET}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MINGW_TRIPLET}-windres REQUIRED)

# Only the cross tree is searched for libraries and headers; programs
# (ninja, wine) come from the build host.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No DLL beyond the system's: the C++ runtime and libgcc go into every exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest, gtest_discover_tests and add_test run the built programs through
# wine64 directly (the /usr/bin/wine wrapper only adds a hint about wine32).
# WINEPREFIX and WINEDEBUG come from the environment of ctest: the test
# command makes one prefix per run.
find_program(MINGW_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(MINGW_WINE64 NAMES wine64 wine)
if(MINGW_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MINGW_WINE64})
endif()
