@ECHO OFF
REM The demo BBS under DOSBox. Like a real BBS it reads EXITINFO.BBS in its
REM system directory, drive C:, to learn who is logged in, and shows that
REM record and the arguments it was started with.
REM
REM Without a display nothing of the DOS screen reaches the terminal, so the
REM report also goes to D:\REPORT.TXT, which the start script prints once
REM DOSBox has ended. D:\RECEIVED.BBS is a copy of the record as DOS read it,
REM byte for byte, to compare with the template on the host.
ECHO.> D:\REPORT.TXT
ECHO   Demo BBS under DOSBox>> D:\REPORT.TXT
ECHO   --------------------->> D:\REPORT.TXT
IF NOT EXIST C:\EXITINFO.BBS GOTO norecord
ECHO   Record (C:\EXITINFO.BBS):>> D:\REPORT.TXT
TYPE C:\EXITINFO.BBS>> D:\REPORT.TXT
ECHO.>> D:\REPORT.TXT
COPY C:\EXITINFO.BBS D:\RECEIVED.BBS> NUL
GOTO arguments
:norecord
ECHO   No C:\EXITINFO.BBS: is drive C: the BBS system directory?>> D:\REPORT.TXT
:arguments
ECHO   Arguments:>> D:\REPORT.TXT
:next
IF "%1"=="" GOTO shown
ECHO     [%1]>> D:\REPORT.TXT
SHIFT
GOTO next
:shown
TYPE D:\REPORT.TXT
