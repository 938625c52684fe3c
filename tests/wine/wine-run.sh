#!/bin/bash
# Runs a 32-bit Windows program under Wine, in a prefix of its own that is
# made on first use (concurrent callers wait for it).
#   wine-run.sh PREFIX PROGRAM.exe [ARGS...]
# Paths on the Linux side are seen by Windows programs on drive Z:.
set -euo pipefail

prefix=$(realpath -m "$1")
shift

export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$prefix"
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
) 9>"$prefix.lock"

exec wine "$@"
