# Writes a document of the Windows package from its source, run by
# cmake -P at build time:
#
#   cmake -DSOURCE=<file> -DOUTPUT=<file> [-DMANUAL=ON] -P WindowsDocument.cmake
#
# Every line then ends with CR LF, which Notepad before Windows 10 1809
# needs to show lines at all. With MANUAL the source is the manual page,
# turned to its Windows form (its register "windows" set to 1), its line
# ends left as they are for mandoc.
file(READ "${SOURCE}" text)
if(MANUAL)
  string(FIND "${text}" "\n.nr windows 0\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${SOURCE} does not set the register windows (.nr windows 0)")
  endif()
  string(REPLACE "\n.nr windows 0\n" "\n.nr windows 1\n" text "${text}")
else()
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE "${OUTPUT}" "${text}")
