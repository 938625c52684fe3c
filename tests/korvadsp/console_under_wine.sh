#!/bin/bash
# korvadsp.exe's words reach a terminal under Wine, as they reach a pipe, and
# a terminal's run ends without waiting for a key:
#   console_under_wine.sh SAMPLE_DIR EMULATOR... KORVADSP_EXE
# Wine draws its console into the terminal with escape sequences: a cursor
# step right stands for a space, the rest is dropped before the words are
# compared.
set -euo pipefail
sample=$(realpath "$1")
shift
command=("$@")
windows_path() { echo "Z:${1//\//\\}"; }

shown_in_terminal() {
  # script gives the run a pseudo-terminal; its input ends at once.
  script -qec "$(printf '%q ' "${command[@]}" "$@")" /dev/null </dev/null |
    perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g; s/\r//g'
}

failed=0
expect() {  # WHAT TEXT PATTERN
  if ! grep -qF -- "$3" <<<"$2"; then
    echo "FAIL: $1: \"$3\" missing from:"; echo "$2"; failed=1
  fi
}
refuse() {  # WHAT TEXT PATTERN
  if grep -qF -- "$3" <<<"$2"; then
    echo "FAIL: $1: \"$3\" shown:"; echo "$2"; failed=1
  fi
}

info=(info "$(windows_path "$sample")")
terminal=$(shown_in_terminal "${info[@]}")
expect "info in a terminal" "$terminal" "4 DSP files: 4 usable, 0 not"
refuse "info in a terminal" "$terminal" "close this window"
piped=$("${command[@]}" "${info[@]}" 2>&1 | cat)
expect "info into a pipe" "$piped" "4 DSP files: 4 usable, 0 not"

verbose=$(shown_in_terminal info -v "$(windows_path "$sample/DSP/ROBOT.DSP")")
expect "info -v in a terminal" "$verbose" "taken by its data set: yes"
missing=$(shown_in_terminal info "$(windows_path "$sample/DSP/NOSUCH.DSP")" || true)
expect "a failure in a terminal" "$missing" "NOSUCH.DSP: no such file or folder"
exit $failed
