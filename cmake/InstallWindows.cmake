# Installing the Windows build, and its ZIP package for Windows sysops.
#
#   cmake --install <build> --prefix <dir>
#       <dir>/marvane.exe
#       <dir>/README.txt (the Windows guide), <dir>/marvane.html (the manual
#       page), <dir>/COPYRIGHT.txt
#       <dir>/demo/  (the demo roster and templates, bbs/DEMOBBS.BAT as the BBS)
#
#   cpack --config <build>/CPackConfig.cmake   (or: cd <build> && cpack)
#       marvane-<version>-win64.zip: the same files in marvane-<version>-win64/,
#       the program stripped.

install(TARGETS marvane RUNTIME DESTINATION .)

# The manual page as HTML, in its Windows form (what holds on Windows, no
# Linux paths or terminal settings): a Windows machine has no man. Only the
# install and the package need it: without mandoc the program still builds,
# and installing or packaging it says what is missing. mandoc's default
# stylesheet goes into the page itself.
set(marvane_packaging ${PROJECT_BINARY_DIR}/packaging)
set(marvane_document_script ${PROJECT_SOURCE_DIR}/cmake/WindowsDocument.cmake)
find_program(MARVANE_MANDOC mandoc)
set(marvane_manual_html ${marvane_packaging}/marvane.html)
if(MARVANE_MANDOC)
  add_custom_command(OUTPUT ${marvane_manual_html}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${marvane_packaging}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/man/marvane.1 -DOUTPUT=${marvane_packaging}/marvane.1
            -DMANUAL=ON -P ${marvane_document_script}
    COMMAND ${MARVANE_MANDOC} -T html ${marvane_packaging}/marvane.1 > ${marvane_manual_html}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/marvane.1 ${marvane_document_script}
    COMMENT "Rendering the Windows manual page as HTML")
  add_custom_target(marvane_manual ALL DEPENDS ${marvane_manual_html})
else()
  install(CODE [[message(FATAL_ERROR "The Windows package needs mandoc (package mandoc) for the manual page")]])
endif()

# The documents a sysop opens by a double click, with CR LF line ends: the
# Windows guide as README.txt, the demo's README.txt and the copyright.
# The demo's roster, templates and record are copied byte for byte.
set(marvane_readme ${marvane_packaging}/README.txt)
set(marvane_demo_readme ${marvane_packaging}/demo/README.txt)
foreach(pair "README-windows.md|${marvane_readme}" "demo/windows/README.txt|${marvane_demo_readme}")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/${source} -DOUTPUT=${output} -P ${marvane_document_script}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${marvane_document_script})
endforeach()
add_custom_target(marvane_windows_documents ALL DEPENDS ${marvane_readme} ${marvane_demo_readme})
file(CONFIGURE OUTPUT ${marvane_packaging}/COPYRIGHT.txt
     CONTENT "Marvane ${PROJECT_VERSION}\n\n${MARVANE_NOTICE}\n" NEWLINE_STYLE CRLF)
install(FILES ${marvane_readme} ${marvane_manual_html} ${marvane_packaging}/COPYRIGHT.txt DESTINATION .)

# The demo: the roster and templates as on Linux, the Windows demo BBS in
# its bbs directory.
install(FILES ${PROJECT_SOURCE_DIR}/demo/MARVANE.DAT ${PROJECT_SOURCE_DIR}/demo/01.DAT
              ${PROJECT_SOURCE_DIR}/demo/02.DAT ${PROJECT_SOURCE_DIR}/demo/03.DAT ${marvane_demo_readme}
        DESTINATION demo)
install(FILES ${PROJECT_SOURCE_DIR}/demo/bbs/EXITINFO.BBS ${PROJECT_SOURCE_DIR}/demo/windows/DEMOBBS.BAT
        DESTINATION demo/bbs)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME marvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME marvane-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
