@echo off
rem Takes away what install-thumbnails.cmd registered for this user.
"%SystemRoot%\System32\regsvr32.exe" /u /n /i:user "%~dp0korvaDSPThumb.dll"
