# Installing Marvane like any other Linux tool, and packaging it for Debian.
#
#   cmake --install <build> [--prefix /usr/local]
#       <prefix>/bin/marvane
#       <prefix>/share/man/man1/marvane.1
#       <prefix>/share/doc/marvane/{README.md,copyright,changelog}
#       <prefix>/share/doc/marvane/demo/   (the demo BBS, to be copied first)
#
#   cpack --config <build>/CPackConfig.cmake     (or: cd <build> && cpack)
#       marvane_<version>_<arch>.deb: the same files under /usr, the binary
#       stripped and the manual page and changelog compressed, as Debian
#       policy wants. Make it from the `release` preset's build: that one has
#       Debian's hardening flags, which the binary must carry.

# The Windows build has its own layout and a ZIP package instead.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/InstallWindows.cmake)
  return()
endif()

include(GNUInstallDirs)

install(TARGETS marvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/marvane.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The demo is documentation: nothing in it is executable once installed (the
# demo BBS is run with "sh"), and it is copied elsewhere before use because
# Marvane writes the roster and the exit-information file in place.
set(marvane_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/marvane)
set(marvane_doc_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/
        DESTINATION ${marvane_doc_dir}/demo
        FILE_PERMISSIONS ${marvane_doc_permissions})

# The copyright file states the notice that the program itself shows, from
# the one place it is set (the top-level CMakeLists.txt).
set(marvane_notice "${MARVANE_NOTICE}")
if(NOT marvane_notice)
  message(FATAL_ERROR "MARVANE_NOTICE is not set")
endif()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaging/copyright
     CONTENT "Marvane ${PROJECT_VERSION}\n\n${marvane_notice}\n")
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/packaging/copyright
        DESTINATION ${marvane_doc_dir}
        PERMISSIONS ${marvane_doc_permissions})
# The release history, in the Debian changelog format that a native package's
# changelog has.
install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG
        DESTINATION ${marvane_doc_dir} RENAME changelog
        PERMISSIONS ${marvane_doc_permissions})

# ---------------------------------------------------------------- packaging

set(MARVANE_PACKAGE_MAINTAINER "The Marvane Developers <maintainers@marvane.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME marvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${MARVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "start a BBS already logged in as a local user")
# CPack puts the summary in front as the first line of the Description field.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Marvane is a small console tool for the operator (sysop) of a
bulletin-board system. It shows a numbered menu of up to ten local users,
copies the chosen user's prepared exit-information record over EXITINFO.BBS
in the BBS system directory named by RA, and then runs the BBS start command
given on its own command line, for example a DOS emulator running a DOS BBS.
.
The package holds the program, its manual page and a small demo BBS under
/usr/share/doc/marvane/demo.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MARVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# The package's architecture is the program's: the target's Debian name
# when cross-built (the toolchain files set MARVANE_DEB_HOST_ARCH), else the
# build machine's own.
find_program(MARVANE_DPKG dpkg)
if(MARVANE_DEB_HOST_ARCH)
  set(marvane_arch ${MARVANE_DEB_HOST_ARCH})
elseif(CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "Cross-built without MARVANE_DEB_HOST_ARCH: the package would carry "
                      "the build machine's architecture (use a toolchain file of cmake/)")
elseif(MARVANE_DPKG)
  execute_process(COMMAND ${MARVANE_DPKG} --print-architecture
                  OUTPUT_VARIABLE marvane_arch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE marvane_arch_result)
  if(NOT marvane_arch_result EQUAL 0)
    set(marvane_arch "")
  endif()
endif()
if(marvane_arch)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${marvane_arch})
endif()

# The dependencies come from the binary itself. Built for this machine with
# dpkg-shlibdeps (package dpkg-dev) at hand, it works them out from dpkg's
# own database. Cross-built, or without it, cmake/deb-depends.sh does, with
# readelf (binutils, which the build has): the C library at the newest
# GLIBC_ version the program asks of it, and each other library's package.
# dpkg-shlibdeps would name the cross toolchain's libc6-<arch>-cross, which
# no target system has, or need the target's libc6 installed by multiarch.
# Both run when CPack does, on the program as built.
find_program(MARVANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
set(marvane_cxx_runtime_version "")
if(NOT MARVANE_STATIC_RUNTIME)
  string(REGEX MATCH "^[0-9]+" marvane_cxx_runtime_version "${CMAKE_CXX_COMPILER_VERSION}")
endif()
# A library the program loads by its soname (libtinfo, when a terminal is
# drawn to: platform/CMakeLists.txt) is in no list of the binary's own, so
# both ways are told of it: dpkg-shlibdeps' result joins the package named
# here, and deb-depends.sh takes the sonames beside the program's own.
set(marvane_loaded_depends "")
foreach(soname IN LISTS MARVANE_LOADED_SONAMES)
  # Debian's name for a library's package: libtinfo.so.6 is libtinfo6's.
  if(soname MATCHES "^(lib[^.]+)\\.so\\.([0-9]+)$")
    list(APPEND marvane_loaded_depends "${CMAKE_MATCH_1}${CMAKE_MATCH_2} (>= ${CMAKE_MATCH_2})")
  endif()
endforeach()
list(JOIN marvane_loaded_depends ", " marvane_loaded_depends)
if(MARVANE_DPKG_SHLIBDEPS AND NOT CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${marvane_loaded_depends}")
  set(marvane_depends_by_hand OFF)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(marvane_depends_by_hand ON)
  if(NOT CMAKE_CROSSCOMPILING)
    message(STATUS "dpkg-shlibdeps not found (package dpkg-dev): the Debian package's "
                   "dependencies are read from the program by cmake/deb-depends.sh")
  endif()
endif()
find_program(MARVANE_READELF NAMES ${CMAKE_READELF} readelf)
set(marvane_cpack_config ${PROJECT_BINARY_DIR}/packaging/cpack_environment.cmake)
set(marvane_cpack_content [=[
# Read by cpack: dpkg-shlibdeps, which it starts, works for the package's
# architecture, not the build machine's.
if(NOT "@marvane_arch@" STREQUAL "")
  set(ENV{DEB_HOST_ARCH} "@marvane_arch@")
endif()
if("@marvane_depends_by_hand@" STREQUAL "ON")
  execute_process(COMMAND env "READELF=@MARVANE_READELF@" bash "@PROJECT_SOURCE_DIR@/cmake/deb-depends.sh"
                          "$<TARGET_FILE:marvane>" "@marvane_cxx_runtime_version@" @MARVANE_LOADED_SONAMES@
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_DEPENDS OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE marvane_depends_result)
  if(NOT marvane_depends_result EQUAL 0)
    message(FATAL_ERROR "The package's dependencies could not be read from the program")
  endif()
endif()
]=])
string(CONFIGURE "${marvane_cpack_content}" marvane_cpack_content @ONLY)
file(GENERATE OUTPUT ${marvane_cpack_config} CONTENT "${marvane_cpack_content}")
set(CPACK_PROJECT_CONFIG_FILE ${marvane_cpack_config})

# Debian wants the manual page and the changelog compressed with gzip -9n,
# and the program stripped as dh_strip does it: no symbols and no .comment
# or .note section (compiler version strings). `cmake --install` keeps the
# plain files. This runs on CPack's staging tree only.
set(marvane_pre_build ${PROJECT_BINARY_DIR}/packaging/prepare_package.cmake)
file(CONFIGURE OUTPUT ${marvane_pre_build} @ONLY CONTENT [=[
if("@CMAKE_STRIP@" STREQUAL "" OR "@CMAKE_STRIP@" MATCHES "-NOTFOUND$")
  message(FATAL_ERROR "No strip program (package binutils) for the Debian package")
endif()
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
foreach(name IN ITEMS "@CMAKE_INSTALL_MANDIR@/man1/marvane.1" "@marvane_doc_dir@/changelog")
  if(NOT EXISTS "${root}/${name}")
    message(FATAL_ERROR "Missing from the staging tree: ${root}/${name}")
  endif()
  execute_process(COMMAND gzip -9nf "${root}/${name}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip of ${root}/${name} failed: ${result}")
  endif()
endforeach()
execute_process(COMMAND "@CMAKE_STRIP@" --remove-section=.comment --remove-section=.note
                        "${root}/@CMAKE_INSTALL_BINDIR@/marvane"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "strip of the program failed: ${result}")
endif()
]=])
set(CPACK_PRE_BUILD_SCRIPTS ${marvane_pre_build})

include(CPack)
