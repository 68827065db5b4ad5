# The flags of the release build: the hardening flags a Debian package of
# this machine is built with (dpkg-buildflags with hardening=+all: CPPFLAGS,
# CXXFLAGS and LDFLAGS), and PIE. Each release of Debian adds some (Debian
# 13 has -fstack-clash-protection and -fcf-protection, which 12 lacks), so
# they are asked of dpkg-buildflags (package dpkg-dev) where it is
# installed; without it they are Debian 12's. The optimisation and debug
# flags are the build type's, and the prefix map names the source tree.
# Flags given on the command line (-DCMAKE_CXX_FLAGS=...) are kept as given.
if(DEFINED CACHE{CMAKE_CXX_FLAGS} OR DEFINED CACHE{CMAKE_EXE_LINKER_FLAGS})
  return()
endif()

set(marvane_compile_flags -Wdate-time -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security)
set(marvane_link_flags -Wl,-z,relro -Wl,-z,now)
set(marvane_flags_from "Debian 12's hardening flags (no dpkg-buildflags: apt-get install dpkg-dev for this machine's)")
find_program(MARVANE_DPKG_BUILDFLAGS dpkg-buildflags)
if(MARVANE_DPKG_BUILDFLAGS)
  set(marvane_got)
  foreach(kind IN ITEMS CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${MARVANE_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(marvane_got)
      break()
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^(-g|-O.*|-ffile-prefix-map=.*)$")
    list(APPEND marvane_got ${kind})
    set(marvane_${kind} ${flags})
  endforeach()
  if(marvane_got)
    set(marvane_compile_flags ${marvane_CPPFLAGS} ${marvane_CXXFLAGS})
    set(marvane_link_flags ${marvane_LDFLAGS})
    set(marvane_flags_from "the hardening flags of ${MARVANE_DPKG_BUILDFLAGS}")
  endif()
endif()
list(APPEND marvane_compile_flags "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=." -fPIE)
list(APPEND marvane_link_flags -pie)
list(JOIN marvane_compile_flags " " marvane_compile_flags)
list(JOIN marvane_link_flags " " marvane_link_flags)
set(CMAKE_CXX_FLAGS "${marvane_compile_flags}" CACHE STRING "Flags used by the CXX compiler during all build types.")
set(CMAKE_EXE_LINKER_FLAGS "${marvane_link_flags}" CACHE STRING "Flags used by the linker during all build types.")
message(STATUS "Release flags: ${marvane_flags_from}")
