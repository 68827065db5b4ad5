# Installing the Windows build, and its ZIP package for Windows sysops.
#
#   cmake --install <build> --prefix <dir>
#       <dir>/marvane.exe
#       <dir>/README.md, <dir>/marvane.html (the manual page), <dir>/copyright
#       <dir>/demo/  (the demo roster and templates, bbs/DEMOBBS.BAT as the BBS)
#
#   cpack --config <build>/CPackConfig.cmake   (or: cd <build> && cpack)
#       marvane-<version>-win64.zip: the same files in marvane-<version>-win64/,
#       the program stripped.

install(TARGETS marvane RUNTIME DESTINATION .)

# The manual page as HTML: a Windows machine has no man. Only the install
# and the package need it: without mandoc the program still builds, and
# installing or packaging it says what is missing.
find_program(MARVANE_MANDOC mandoc)
set(marvane_manual_html ${PROJECT_BINARY_DIR}/packaging/marvane.html)
if(MARVANE_MANDOC)
  add_custom_command(OUTPUT ${marvane_manual_html}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
    COMMAND ${MARVANE_MANDOC} -T html -O style=none ${PROJECT_SOURCE_DIR}/man/marvane.1 > ${marvane_manual_html}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/marvane.1
    COMMENT "Rendering the manual page as HTML")
  add_custom_target(marvane_manual ALL DEPENDS ${marvane_manual_html})
else()
  install(CODE [[message(FATAL_ERROR "The Windows package needs mandoc (package mandoc) for the manual page")]])
endif()

file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaging/copyright
     CONTENT "Marvane ${PROJECT_VERSION}\n\n${MARVANE_NOTICE}\n")
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${marvane_manual_html}
              ${PROJECT_BINARY_DIR}/packaging/copyright
        DESTINATION .)

# The demo: the roster and templates as on Linux, the Windows demo BBS in
# its bbs directory.
install(FILES ${PROJECT_SOURCE_DIR}/demo/MARVANE.DAT ${PROJECT_SOURCE_DIR}/demo/01.DAT
              ${PROJECT_SOURCE_DIR}/demo/02.DAT ${PROJECT_SOURCE_DIR}/demo/03.DAT
              ${PROJECT_SOURCE_DIR}/demo/windows/README.txt
        DESTINATION demo)
install(FILES ${PROJECT_SOURCE_DIR}/demo/bbs/EXITINFO.BBS ${PROJECT_SOURCE_DIR}/demo/windows/DEMOBBS.BAT
        DESTINATION demo/bbs)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME marvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME marvane-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
