#!/bin/bash
# Makes the stand-in's code-page tables, platform/posix/code_page_data.inc,
# from the platform's own answers: korva_code_page_dump (the plug-in's Windows
# platform layer, built in the 32-bit tree) runs under Wine in code page 932
# (a Japanese locale) and 1252 (C.UTF-8), and scripts/code_page_data.py turns
# its dumps into runs, checked character by character against them.
#   scripts/code-page-data.sh           writes the file
#   scripts/code-page-data.sh --check   only says whether it is current (status 1 if not)
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-write}
tree=${KORVA_WIN32_TREE:-build/win32}
jobs=${JOBS:-4}
[ -f "$tree/build.ninja" ] || cmake --preset win32 >/dev/null
cmake --build "$tree" -j "$jobs" --target korva_code_page_dump >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dump() {  # LOCALE OUTPUT
  LANG=$1 LC_ALL=$1 tests/wine/wine-run.sh --win32 "$tree/wine-prefix" \
    "$tree/tools/code_page_dump/korva_code_page_dump.exe" | tr -d '\r' >"$2"
}
dump ja_JP.UTF-8 "$work/932"
dump C.UTF-8 "$work/1252"
grep -qx 'code-page 932' "$work/932" || { echo "the Japanese locale did not give code page 932" >&2; exit 1; }
grep -qx 'code-page 1252' "$work/1252" || { echo "C.UTF-8 did not give code page 1252" >&2; exit 1; }

python3 scripts/code_page_data.py "$(wine --version)" \
  ShiftJis="$work/932" Western="$work/1252" >"$work/code_page_data.inc"
target=platform/posix/code_page_data.inc
if [ "$mode" = --check ]; then
  if cmp -s "$work/code_page_data.inc" "$target"; then
    echo "$target is current"
  else
    diff -u "$target" "$work/code_page_data.inc" || true
    echo "$target differs from the platform's answers: run scripts/code-page-data.sh" >&2
    exit 1
  fi
else
  cp "$work/code_page_data.inc" "$target"
  echo "wrote $target"
fi
