#!/usr/bin/env python3
"""Makes platform/posix/code_page_data.inc from what korva_code_page_dump
printed under Wine, one dump per code page:

    code_page_data.py WINE_VERSION NAME=DUMP [NAME=DUMP ...] > code_page_data.inc

NAME is the table's name in the stand-in (ShiftJis, Western). Each table is
read back, character by character, against its dump before anything is
written: a table that would answer one character otherwise is an error.
scripts/code-page-data.sh runs the dumps and this script."""

import sys


class Dump:
    def __init__(self, path):
        self.code_page = None
        self.lead_bytes = set()
        self.forms = {}  # code -> form, where they differ
        self.refused = set()  # codes
        self.units = {}  # byte -> unit
        with open(path, encoding="ascii") as lines:
            for line in lines:
                fields = line.split()
                if not fields:
                    continue
                kind, values = fields[0], [int(field, 16) for field in fields[1:]]
                if kind == "code-page":
                    self.code_page = int(fields[1])
                elif kind == "lead":
                    self.lead_bytes.add(values[0])
                elif kind == "upper":
                    self.forms[values[0]] = values[1]
                elif kind == "refused":
                    self.refused.add(values[0])
                elif kind == "unit":
                    if values[0] in self.units:
                        raise SystemExit(f"{path}: byte {values[0]:02X} spells two units")
                    self.units[values[0]] = values[1]
                else:
                    raise SystemExit(f"{path}: unknown line {line!r}")
        if self.code_page is None:
            raise SystemExit(f"{path}: no code-page line")

    def is_pair(self, code):
        return code >= 0x100 and (code >> 8) in self.lead_bytes


def runs_of(values):
    """Consecutive integers as (first, last) pairs."""
    runs = []
    for value in sorted(values):
        if runs and runs[-1][1] + 1 == value:
            runs[-1][1] = value
        else:
            runs.append([value, value])
    return runs


class Table:
    def __init__(self, dump):
        self.lead_bytes = runs_of(dump.lead_bytes)
        # A second byte no lead byte takes is no trail byte; every pair with
        # one is refused before the refused runs are looked at.
        pairs_refused = {code for code in dump.refused if code >= 0x100}
        trail = set()
        for second in range(256):
            if any((lead << 8 | second) not in pairs_refused for lead in dump.lead_bytes):
                trail.add(second)
        self.trail_bytes = runs_of(trail)

        def refused_before_runs(code):
            return code >= 0x100 and (not dump.is_pair(code) or (code & 0xFF) not in trail)

        # Refused characters with a trail byte; a run spans codes refused
        # before the runs anyway, so that one run covers a whole empty row.
        refused = []
        for first, last in runs_of(c for c in dump.refused if not refused_before_runs(c)):
            if refused and refused[-1][0] >= 0x100 and all(
                refused_before_runs(code) for code in range(refused[-1][1] + 1, first)
            ):
                refused[-1][1] = last
            else:
                refused.append([first, last])
        self.refused = refused

        self.upper_case = []
        for code in sorted(dump.forms):
            form = dump.forms[code]
            run = self.upper_case[-1] if self.upper_case else None
            if run and run[1] + 1 == code and run[2] + (code - run[0]) == form:
                run[1] = code
            else:
                self.upper_case.append([code, code, form])

        self.units = []
        for byte in sorted(dump.units):
            unit = dump.units[byte]
            run = self.units[-1] if self.units else None
            if run and run[1] + 1 == byte and run[2] + (byte - run[0]) == unit:
                run[1] = byte
            else:
                self.units.append([byte, byte, unit])
        self.trail = trail

    # The stand-in's reading of the table (code_page_data.cpp), for the check.
    def answer(self, code):
        def within(runs, value):
            return any(first <= value <= last for first, last, *_ in runs)

        if code >= 0x100:
            if not within(self.lead_bytes, code >> 8) or not within(self.trail_bytes, code & 0xFF):
                return None
        elif within(self.lead_bytes, code):
            return None
        if within(self.refused, code):
            return None
        for first, last, first_form in self.upper_case:
            if first <= code <= last:
                return first_form + (code - first)
        return code


def check(name, dump, table):
    for code in range(0x10000):
        if code < 0x100 and code in dump.lead_bytes:
            expected = None  # a lead byte alone is no character
        elif code >= 0x100 and not dump.is_pair(code):
            continue  # not a double-byte character: never asked
        elif code in dump.refused:
            expected = None
        else:
            expected = dump.forms.get(code, code)
        if table.answer(code) != expected:
            raise SystemExit(f"{name}: the table answers {code:04X} otherwise than the dump")


def hex_of(value, digits):
    return f"0x{value:0{digits}X}"


def write_runs(out, kind, name, runs, digits):
    if not runs:
        return "{nullptr, 0}"
    out.append(f"constexpr {kind} k{name}[] = {{")
    rows = ["{" + ", ".join(hex_of(v, d) for v, d in zip(run, digits)) + "}" for run in runs]
    line = "   "
    for row in rows:
        if len(line) + len(row) + 2 > 100:
            out.append(line)
            line = "   "
        line += " " + row + ","
    out.append(line)
    out.append("};")
    return f"RunsOf(k{name})"


def main(arguments):
    if len(arguments) < 2:
        raise SystemExit(__doc__)
    wine_version, named_dumps = arguments[0], arguments[1:]
    out = [
        "// Generated by scripts/code-page-data.sh: do not edit. The platform's answers under",
        f"// {wine_version}, asked through the plug-in's own platform layer",
        "// (korva_code_page_dump) for every single byte and every lead byte with every second",
        "// byte. A refused run may span pairs whose second byte is no trail byte: those are",
        "// refused before the runs are looked at.",
    ]
    for named in named_dumps:
        name, path = named.split("=", 1)
        dump = Dump(path)
        table = Table(dump)
        check(name, dump, table)
        singles = sum(1 for code in dump.forms if code < 0x100)
        pairs = len(dump.forms) - singles
        refused_pairs = sum(
            1 for code in dump.refused if code >= 0x100 and (code & 0xFF) in table.trail
        )
        out.append("")
        refused_singles = sum(1 for code in dump.refused if code < 0x100)
        out.append(
            f"// Code page {dump.code_page}: {len(dump.lead_bytes)} lead bytes; {singles} single "
            f"bytes and {pairs} pairs upper-cased;"
        )
        out.append(
            f"// {refused_singles} single bytes and {refused_pairs} pairs of a lead and a trail "
            f"byte refused; {len(dump.units)} bytes from 0x80"
        )
        out.append("// spell a unit each.")
        parts = [
            write_runs(out, "ByteRun", name + "LeadBytes", table.lead_bytes, (2, 2)),
            write_runs(out, "ByteRun", name + "TrailBytes", table.trail_bytes, (2, 2)),
            write_runs(out, "CodeRun", name + "Refused", table.refused, (4, 4)),
            write_runs(out, "CaseRun", name + "UpperCase", table.upper_case, (4, 4, 4)),
            write_runs(out, "UnitRun", name + "Units", table.units, (2, 2, 4)),
        ]
        out.append(f"constexpr CodePageData k{name}CodePage = {{")
        out.append("    " + ", ".join(parts[:3]) + ",")
        out.append("    " + ", ".join(parts[3:]) + "};")
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1:])
