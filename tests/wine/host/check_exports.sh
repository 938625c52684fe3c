#!/bin/bash
# The export table of korvaDSP.spi names the module korvaDSP.spi and exactly
# the five exports, undecorated; that of korvaDSP.sph names korvaDSP.sph and
# the five with their UTF-16 twins. The only imported DLLs are Windows system
# DLLs, so the plug-in runs where no MinGW runtime is installed.
#   check_exports.sh OBJDUMP KORVADSP.SPI|KORVADSP.SPH
set -euo pipefail

objdump=$1
plugin=$2
headers=$("$objdump" -p "$plugin")
failed=0
fail() { echo "FAIL: $*"; failed=1; }

module=$(basename "$plugin")
five=(GetPicture GetPictureInfo GetPluginInfo GetPreview IsSupported)
case "$module" in
  korvaDSP.spi) expected_exports=("${five[@]}") ;;
  korvaDSP.sph) expected_exports=("${five[@]}" "${five[@]/%/W}") ;;
  *) echo "FAIL: not a plug-in this script knows: $module"; exit 1 ;;
esac

name=$(sed -n 's/^Name[[:space:]]\+[0-9a-fA-F]\+[[:space:]]\+//p' <<<"$headers")
[ "$name" = "$module" ] || fail "export table names '$name', not $module"

# The [Ordinal/Name Pointer] table lists each exported name once.
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" |
  sed -n 's/^[[:space:]]*\[ *[0-9]\+\][[:space:]]\+//p' | sort)
expected=$(printf '%s\n' "${expected_exports[@]}" | sort)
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
