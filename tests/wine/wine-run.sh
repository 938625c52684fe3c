#!/bin/bash
# Runs a Windows program under Wine, in a prefix of its own that is made on
# first use (concurrent callers wait for it).
#   wine-run.sh [--win32|--win64] PREFIX PROGRAM.exe [ARGS...]
# A 32-bit prefix (the default) runs 32-bit programs; a 64-bit one runs
# 64-bit programs (and 32-bit ones beside them). Paths on the Linux side are
# seen by Windows programs on drive Z:.
set -euo pipefail

arch=win32
case "${1:-}" in
  --win32 | --win64) arch=${1#--}; shift ;;
esac
prefix=$(realpath -m "$1")
shift

export WINEPREFIX="$prefix" WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
loader=wine
boot=(wineboot -i)
if [ "$arch" = win64 ]; then
  # Debian's wine command prefers the 32-bit loader; a 64-bit prefix needs the other.
  loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
  export WINELOADER=$loader
  boot=("$loader" wineboot -i)
fi
mkdir -p "$prefix"
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    "${boot[@]}" >/dev/null 2>&1 || true
    wineserver -w
  fi
) 9>"$prefix.lock"

exec "$loader" "$@"
