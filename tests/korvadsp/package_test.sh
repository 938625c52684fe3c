#!/bin/bash
# The .deb of the native converter as a user gets it: made by CPack from
# this tree, unpacked into a scratch root (dpkg -x), and run from there on
# the sample. Its man page and bash completion must be in it, and the
# completion must offer every option that --help lists.
#   package_test.sh BUILD_TREE SAMPLE_ROOT
set -euo pipefail

tree=$(realpath "$1")
sample=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
version=$(bash "$(dirname "$0")/../../scripts/product-version.sh" "$tree")

cpack -G DEB --config "$tree/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack did not make the package"; }
deb=$(find "$work/packages" -maxdepth 1 -name 'korvadsp_*.deb')
[ -n "$deb" ] || fail "no korvadsp_*.deb in $work/packages"
[ "$(dpkg-deb -f "$deb" Package)" = korvadsp ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
dpkg-deb -f "$deb" Depends | grep -q libpng || fail "no dependency on libpng"

root=$work/root
dpkg -x "$deb" "$root"
program=$root/usr/bin/korvadsp
man_page=$root/usr/share/man/man1/korvadsp.1
completion=$root/usr/share/bash-completion/completions/korvadsp
for file in "$program" "$man_page" "$completion"; do
  [ -f "$file" ] || fail "$file is not in the package"
done

[ "$("$program" --version | head -1)" = "korvadsp $version" ] || fail "--version says $("$program" --version)"
"$program" convert "$sample" -o "$work/out" --bank both --quiet || fail "convert from the package"
pictures=$(find "$work/out" -name '*.png' | wc -l)
expected=$((2 * $(find "$sample" -iname '*.dsp' | wc -l)))
[ "$pictures" -eq "$expected" ] || fail "$pictures pictures for $expected"

grep -q '^\.TH KORVADSP "1"' "$man_page" || fail "the man page has no title line"
grep -q 'convert' "$man_page" || fail "the man page does not tell of convert"

# Every long option of --help is offered where it belongs.
mapfile -t options < <("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ "${#options[@]}" -ge 10 ] || fail "only ${#options[@]} options in --help"
complete_words() {  # words typed so far; prints what completion offers for the last
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _korvadsp; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$completion" "$@"
}
offered=$( (complete_words korvadsp info --; complete_words korvadsp convert --; complete_words korvadsp --
            complete_words korvadsp pack --; complete_words korvadsp palette export --
            complete_words korvadsp palette import --) | sort -u)
for option in "${options[@]}"; do
  grep -qx -- "$option" <<<"$offered" || fail "bash completion does not offer $option"
done
[ "$(complete_words korvadsp convert x --bank b)" = both ] || fail "no completion of --bank's value"
[ "$(complete_words korvadsp palette im)" = import ] || fail "no completion of palette's action"
echo "ok: $(basename "$deb"): installs, runs, $pictures pictures, man page and completion"
