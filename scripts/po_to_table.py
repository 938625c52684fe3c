#!/usr/bin/env python3
"""Turns a gettext catalogue (.po) into the C++ table that the Windows build
of korvadsp compiles in (tools/korvadsp/messages_win32.cpp).

    po_to_table.py ja.po table.inc

The quoted pieces of a .po are C string literals already: they go into the
table as they are, so no escape is read or written twice. The header, fuzzy
entries and entries without a translation are left out (they stay English).
"""
import sys


def read_entries(path):
    entries, entry, field, fuzzy = [], {}, None, False

    def finish():
        nonlocal entry, field, fuzzy
        if "msgid" in entry and "msgstr" in entry and not fuzzy:
            entries.append(entry)
        entry, field, fuzzy = {}, None, False

    with open(path, encoding="utf-8") as po:
        for number, raw in enumerate(po, 1):
            line = raw.strip()
            if not line:
                finish()
            elif line.startswith("#,"):
                fuzzy = fuzzy or "fuzzy" in line
            elif line.startswith("#"):
                continue
            elif line.startswith(("msgid ", "msgstr ")):
                if line.startswith("msgid ") and "msgstr" in entry:
                    finish()
                field, _, literal = line.partition(" ")
                entry[field] = [literal]
            elif line.startswith('"') and field is not None:
                entry[field].append(line)
            else:
                sys.exit(f"{path}:{number}: not understood: {line}")
    finish()
    # The header's msgid is empty; an empty msgstr is no translation.
    return [e for e in entries
            if "".join(e["msgid"]) != '""' and "".join(e["msgstr"]).replace('"', "") != ""]


def main():
    source, target = sys.argv[1], sys.argv[2]
    entries = read_entries(source)
    if not entries:
        sys.exit(f"{source}: no translation")
    with open(target, "w", encoding="utf-8") as table:
        table.write(f"// Made from {source.rsplit('/', 1)[-1]} by po_to_table.py; do not edit.\n")
        table.write("constexpr Translation kJapanese[] = {\n")
        for entry in entries:
            table.write("    {" + " ".join(entry["msgid"]) + ",\n     "
                        + " ".join(entry["msgstr"]) + "},\n")
        table.write("};\n")


main()
