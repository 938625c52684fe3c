#!/bin/sh
# Gathers the messages that korvadsp's code passes to Tr() into
# po/korvadsp.pot and merges them into po/ja.po, whose new entries then wait
# for their Japanese (untranslated, they stay English).
#
#   scripts/update-po.sh
set -eu
cd "$(dirname "$0")/.."
sources=$(git ls-files 'tools/korvadsp/*.cpp' 'tools/korvadsp/*.h' | LC_ALL=C sort)
# shellcheck disable=SC2086  # one word per file
xgettext --language=C++ --from-code=UTF-8 --keyword=Tr --keyword=TrLater --add-comments=TRANSLATORS: \
  --package-name=korvadsp --msgid-bugs-address=dev@korvadsp.invalid \
  --sort-by-file --no-wrap -o po/korvadsp.pot $sources
if [ -f po/ja.po ]; then
  msgmerge --quiet --update --backup=none --no-wrap --sort-by-file po/ja.po po/korvadsp.pot
fi
