#!/bin/bash
# korvadsp.exe is one self-contained program: it imports Windows system DLLs
# only (the C++ runtime is linked in; WIC is reached through COM, ole32).
#   check_imports.sh OBJDUMP KORVADSP_EXE
set -euo pipefail
imports=$("$1" -p "$2" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p')
[ -n "$imports" ] || { echo "FAIL: no imports found in $2" >&2; exit 1; }
system_dlls='^(kernel32|user32|msvcrt|ole32|oleaut32|shell32|advapi32)\.dll$'
while read -r dll; do
  lower=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
  [[ $lower =~ $system_dlls ]] || { echo "FAIL: $2 imports $dll, not a Windows system DLL" >&2; exit 1; }
done <<<"$imports"
echo "imports: $(echo $imports)"
