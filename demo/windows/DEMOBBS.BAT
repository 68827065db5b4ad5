@echo off
rem The demo BBS for Windows: a stand-in for a real BBS start command. Like a
rem real BBS it reads EXITINFO.BBS in its system directory (named by RA) to
rem learn who is logged in; it shows that record and the arguments it was
rem started with, then waits for Enter.
echo.
echo   Demo BBS
echo   --------
if not exist "%RA%\EXITINFO.BBS" goto norecord
echo   Record (%RA%\EXITINFO.BBS):
type "%RA%\EXITINFO.BBS"
goto arguments
:norecord
echo   No %RA%\EXITINFO.BBS: is RA set to the demo's bbs directory?
:arguments
echo   Started with: %*
echo     first [%1] second [%2] third [%3]
echo.
set /p answer=  Press Enter to leave the demo BBS. 
echo.
