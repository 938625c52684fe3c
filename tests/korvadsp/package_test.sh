#!/bin/bash
# The .deb of the native converter as a user gets it: made by CPack from
# this tree, held to lintian (no error, no warning), unpacked into a scratch
# root (dpkg -x), and run from there on the sample. Its man page must be a
# page with the usual sections, and its bash completion must offer every
# option that --help lists, and the values of "--opt value" and "--opt=value".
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
[ "$(dpkg-deb -f "$deb" Section)" = graphics ] || fail "section $(dpkg-deb -f "$deb" Section)"
dpkg-deb -f "$deb" Maintainer | grep -q '<.*@.*>' || fail "no address in the Maintainer field"
[ -n "$(dpkg-deb -f "$deb" Homepage)" ] || fail "no Homepage"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 3 ] || fail "no extended description"

# Informational tags (I:) are a maintainer's to weigh; errors and warnings fail.
lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 || true
if grep -E '^[EW]: ' "$work/lintian.log" >&2; then fail "lintian: errors or warnings"; fi

root=$work/root
dpkg -x "$deb" "$root"
program=$root/usr/bin/korvadsp
man_page=$root/usr/share/man/man1/korvadsp.1.gz
man_page_ja=$root/usr/share/man/ja/man1/korvadsp.1.gz
completion=$root/usr/share/bash-completion/completions/korvadsp
docs=$root/usr/share/doc/korvadsp
for file in "$program" "$man_page" "$man_page_ja" "$completion" "$docs/copyright" "$docs/changelog.gz"; do
  [ -f "$file" ] || fail "$file is not in the package"
done

[ "$("$program" --version | head -1)" = "korvadsp $version" ] || fail "--version says $("$program" --version)"
# Its Japanese messages, found from the program's own folder wherever the
# package is unpacked.
catalogue=$root/usr/share/locale/ja/LC_MESSAGES/korvadsp.mo
[ -f "$catalogue" ] || fail "$catalogue is not in the package"
said=$(LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 "$program" convert 2>&1) || true
[ "$said" = $'korvadsp: ファイルかフォルダ（PATH）が指定されていません\n使い方は「korvadsp convert --help」で表示されます' ] ||
  fail "the package's program in a Japanese locale says: $said"
"$program" convert "$sample" -o "$work/out" --bank both --quiet || fail "convert from the package"
pictures=$(find "$work/out" -name '*.png' | wc -l)
expected=$((2 * $(find "$sample" -iname '*.dsp' | wc -l)))
[ "$pictures" -eq "$expected" ] || fail "$pictures pictures for $expected"

grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
  "$docs/copyright" || fail "the copyright file is not machine-readable"
grep -q '^License: Expat$' "$docs/copyright" || fail "the copyright file names no MIT (Expat) license"
zcat "$docs/changelog.gz" | head -1 | grep -q '^korvadsp (1.00) ' || fail "changelog.gz"

# The page's sections in the usual order, each once.
sections=$(zcat "$man_page" | sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' | paste -sd,)
[ "$sections" = "NAME,SYNOPSIS,DESCRIPTION,COMMANDS,OPTIONS,EXIT STATUS,ENVIRONMENT,FILES,EXAMPLES,SEE ALSO" ] ||
  fail "the man page's sections: $sections"
zcat "$man_page" | grep -q '^\.TH KORVADSP 1 ' || fail "the man page has no title line"
# The Japanese page has every section of the English one, and each
# command's options under a heading of its own, as the English page does.
sections_ja=$(zcat "$man_page_ja" | sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' | paste -sd,)
[ "$sections_ja" = "名前,書式,説明,コマンド,オプション,終了ステータス,環境変数,ファイル,例,関連項目" ] ||
  fail "the Japanese man page's sections: $sections_ja"
subsections() { zcat "$1" | sed -n 's/^\.SS //p' | tail -n +2 | paste -sd,; }
[ "$(subsections "$man_page_ja")" = "$(subsections "$man_page")" ] ||
  fail "the Japanese man page's options: $(subsections "$man_page_ja")"
# Every long option of --help is on both pages too.
rendered=$(zcat "$man_page" | sed 's/\\-/-/g')
rendered_ja=$(zcat "$man_page_ja" | sed 's/\\-/-/g')

# Every long option of --help is offered where it belongs.
mapfile -t options < <("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ "${#options[@]}" -ge 10 ] || fail "only ${#options[@]} options in --help"
complete_words() {  # words typed so far; prints what completion offers for the last
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _korvadsp; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$completion" "$@"
}
offered=$( (complete_words korvadsp info --; complete_words korvadsp convert --; complete_words korvadsp --
            complete_words korvadsp sheet --; complete_words korvadsp pack --
            complete_words korvadsp palette export --
            complete_words korvadsp palette import --) | sort -u)
for option in "${options[@]}"; do
  grep -qx -- "$option" <<<"$offered" || fail "bash completion does not offer $option"
  grep -q -- "$option" <<<"$rendered" || fail "the man page does not tell of $option"
  grep -q -- "$option" <<<"$rendered_ja" || fail "the Japanese man page does not tell of $option"
done
[ "$(complete_words korvadsp convert x --bank b)" = both ] || fail "no completion of --bank's value"
# "--bank=b" is one word without '=' in COMP_WORDBREAKS, three ("--bank" "=" "b") with it.
[ "$(complete_words korvadsp convert x --bank=b)" = --bank=both ] || fail "no completion of --bank=b"
[ "$(complete_words korvadsp convert x --bank = b)" = both ] || fail "no completion of --bank = b"
[ "$(complete_words korvadsp --names=c)" = --names=cp932 ] || fail "no completion of --names=c"
[ "$(complete_words korvadsp help pa)" = "$(printf 'pack\npalette')" ] || fail "no completion after help"
[ "$(complete_words korvadsp palette im)" = import ] || fail "no completion of palette's action"
[ "$(complete_words korvadsp sheet x --bank b)" = "" ] || fail "sheet offers --bank both"
[ "$(complete_words korvadsp sheet x --bank 2)" = 2p ] || fail "no completion of sheet's --bank"
echo "ok: $(basename "$deb"): installs, runs, $pictures pictures, man page and completion"
