#!/bin/bash
# The export table of korvaDSP.spi names the module korvaDSP.spi and exactly
# the five exports, undecorated; the only imported DLLs are Windows system
# DLLs, so the plug-in runs where no MinGW runtime is installed.
#   check_exports.sh OBJDUMP KORVADSP.SPI
set -euo pipefail

objdump=$1
plugin=$2
headers=$("$objdump" -p "$plugin")
failed=0
fail() { echo "FAIL: $*"; failed=1; }

name=$(sed -n 's/^Name[[:space:]]\+[0-9a-fA-F]\+[[:space:]]\+//p' <<<"$headers")
[ "$name" = "korvaDSP.spi" ] || fail "export table names '$name', not korvaDSP.spi"

# The [Ordinal/Name Pointer] table lists each exported name once.
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" |
  sed -n 's/^[[:space:]]*\[ *[0-9]\+\][[:space:]]\+//p' | sort)
expected=$(printf '%s\n' GetPicture GetPictureInfo GetPluginInfo GetPreview IsSupported)
[ "$exports" = "$expected" ] || fail "exports are: $(echo $exports)"

imports=$(sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' <<<"$headers")
[ -n "$imports" ] || fail "no imports found"
system_dlls='^(kernel32|user32|gdi32|advapi32|msvcrt|ntdll|shell32|ole32|ws2_32|version)\.dll$'
while read -r dll; do
  [ -z "$dll" ] && continue
  lower=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
  [[ $lower =~ $system_dlls ]] || fail "imports $dll, which is not a Windows system DLL"
done <<<"$imports"

if [ $failed -eq 0 ]; then
  echo "exports: $(echo $exports); imports: $(echo $imports)"
fi
exit $failed
