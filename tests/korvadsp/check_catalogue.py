#!/usr/bin/env python3
"""The Japanese catalogue against the code: every message the code passes to
Tr() or marks with TrLater() has a translation in po/ja.po, every entry of po/ja.po is a message of
the code (none left behind by a change of the English), and each translation
keeps its English's printf conversions, in the same order, and its final
newline.

    check_catalogue.py SOURCE_ROOT XGETTEXT [PO_FILE]
"""
import os
import re
import subprocess
import sys
import tempfile

CONVERSION = re.compile(r"%(?:%|[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|z|j|t|L)?[diouxXcsfFeEgGp])")
C_ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}


def unquote(literal):
    return re.sub(r'\\(.)', lambda m: C_ESCAPES.get(m.group(1), "\\" + m.group(1)), literal)


def read_po(path):
    """{msgid: (msgstr, fuzzy)} of the entries in use (not the header)."""
    entries, field, current, fuzzy = {}, None, {}, False

    def finish():
        nonlocal current, field, fuzzy
        if current.get("msgid"):
            entries[current["msgid"]] = (current.get("msgstr", ""), fuzzy)
        current, field, fuzzy = {}, None, False

    with open(path, encoding="utf-8") as po:
        for line in po:
            line = line.strip()
            if not line:
                finish()
            elif line.startswith("#~"):
                continue  # an obsolete entry is no message of the code
            elif line.startswith("#,"):
                fuzzy = "fuzzy" in line
            elif line.startswith("#"):
                continue
            elif line.startswith(("msgid ", "msgstr ")):
                if line.startswith("msgid ") and "msgstr" in current:
                    finish()
                field, _, literal = line.partition(" ")
                current[field] = unquote(literal[1:-1])
            elif line.startswith('"') and field:
                current[field] += unquote(line[1:-1])
    finish()
    return entries


def main():
    root, xgettext = sys.argv[1], sys.argv[2]
    po_file = sys.argv[3] if len(sys.argv) > 3 else os.path.join(root, "po", "ja.po")
    folder = os.path.join(root, "tools", "korvadsp")
    sources = sorted(os.path.relpath(os.path.join(where, name), root)
                     for where, _, names in os.walk(folder) for name in names
                     if name.endswith((".cpp", ".h")))
    with tempfile.TemporaryDirectory() as scratch:
        pot = os.path.join(scratch, "code.pot")
        subprocess.run([xgettext, "--language=C++", "--from-code=UTF-8", "--keyword=Tr", "--keyword=TrLater",
                        "-o", pot] + sources, cwd=root, check=True)
        in_code = read_po(pot)
    catalogue = read_po(po_file)
    problems = []
    for english in in_code:
        if english not in catalogue:
            problems.append(f"not in the catalogue: {english!r}")
    for english, (japanese, fuzzy) in catalogue.items():
        if english not in in_code:
            problems.append(f"no longer in the code: {english!r}")
            continue
        if fuzzy or not japanese:
            problems.append(f"not translated: {english!r}")
            continue
        if CONVERSION.findall(english) != CONVERSION.findall(japanese):
            problems.append(f"conversions {CONVERSION.findall(japanese)} instead of "
                            f"{CONVERSION.findall(english)}: {japanese!r}")
        if english.endswith("\n") != japanese.endswith("\n"):
            problems.append(f"final newline differs: {japanese!r}")
    for problem in problems:
        print(f"{po_file}: {problem}", file=sys.stderr)
    if problems:
        sys.exit(1)
    print(f"{len(catalogue)} messages, each translated with its conversions")


main()
