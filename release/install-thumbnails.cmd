@echo off
rem Thumbnails of DSP files in Explorer, for this user alone: no administrator
rem is needed. Registers the korvaDSPThumb.dll beside this file where it lies
rem now, so keep it there; run uninstall-thumbnails.cmd before moving it.
"%SystemRoot%\System32\regsvr32.exe" /n /i:user "%~dp0korvaDSPThumb.dll"
