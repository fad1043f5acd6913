#!/usr/bin/python3
"""Reads tables written by the DyxWin table engine with two independent readers
(python3-dbf and python3-dbfread) and compares every value with what the engine was
given; and writes a table with python3-dbf for the engine to read.

    round_trip.py check DIR   DIR/expected.json names the tables and their values
    round_trip.py write DIR   writes DIR/py.dbf (FoxPro 2.x with memo, cp850)

Exit status 0 when every value matches, 1 otherwise (the differences on stdout).
"""
import datetime
import decimal
import json
import sys

import dbf
import dbfread


def expected_value(kind, text):
    if kind in ("C", "M"):
        return bytes.fromhex(text).decode("cp850")
    if kind in ("N", "F", "B", "Y"):
        return float(text)
    if kind == "I":
        return int(text)
    if kind == "D":
        return None if not text else datetime.date(int(text[:4]), int(text[4:6]), int(text[6:]))
    if kind == "L":
        return text == "T"
    if kind == "T":
        return None if not text else datetime.datetime.strptime(text, "%Y%m%d%H%M%S")
    raise ValueError(kind)


def same(kind, want, got):
    if kind in ("C",):
        return (got or "").rstrip() == want.rstrip()
    if kind == "M":
        return (got or "") == want
    if kind in ("N", "F", "B", "Y"):
        if got is None:
            return want == 0
        return abs(float(got) - want) <= 1e-9 * max(1.0, abs(want))
    if kind == "I":
        return got == want
    if kind == "T" and got is not None:
        return got.replace(microsecond=0) == want
    return got == want


def check(folder):
    wanted = json.load(open(folder + "/expected.json"))
    problems = []
    for table in wanted:
        path = folder + "/" + table["file"]
        records = table["records"]
        deleted = set(table["deleted"])

        # dbfread: live records in file order, deleted ones apart.
        reader = dbfread.DBF(path, encoding="cp850", char_decode_errors="strict")
        live = list(reader)
        gone = list(reader.deleted)
        want_live = [r for i, r in enumerate(records, 1) if i not in deleted]
        if len(live) != len(want_live) or len(gone) != len(deleted):
            problems.append("%s dbfread: %d live + %d deleted, expected %d + %d"
                            % (table["file"], len(live), len(gone), len(want_live), len(deleted)))
        for n, (got, want) in enumerate(zip(live, want_live), 1):
            for name, (kind, text) in want.items():
                if not same(kind, expected_value(kind, text), got[name]):
                    problems.append("%s dbfread live record %d %s: %r, expected %r"
                                    % (table["file"], n, name, got[name], expected_value(kind, text)))

        # python3-dbf: every record, with its deleted mark.
        t = dbf.Table(path, codepage="cp850")
        t.open(dbf.READ_ONLY)
        if len(t) != len(records):
            problems.append("%s dbf: %d records, expected %d" % (table["file"], len(t), len(records)))
        for n, (rec, want) in enumerate(zip(t, records), 1):
            if dbf.is_deleted(rec) != (n in deleted):
                problems.append("%s dbf record %d deleted mark wrong" % (table["file"], n))
            for name, (kind, text) in want.items():
                got = rec[name.lower()]
                if isinstance(got, decimal.Decimal):
                    got = float(got)
                if isinstance(got, (dbf.Date, dbf.DateTime)):
                    got = got._date if isinstance(got, dbf.Date) else got._datetime
                if not same(kind, expected_value(kind, text), got):
                    problems.append("%s dbf record %d %s: %r, expected %r"
                                    % (table["file"], n, name, got, expected_value(kind, text)))
        t.close()
    for p in problems:
        print(p)
    return 1 if problems else 0


def write(folder):
    t = dbf.Table(folder + "/py.dbf", "name C(10); qty N(5,0); amt N(8,2); day D; ok L; note M",
                  dbf_type="fp", codepage="cp850")
    t.open(dbf.READ_WRITE)
    t.append(("abc", 5, 1.25, dbf.Date(2024, 1, 2), True, "hello memo"))
    t.append(("x\u00e7", -3, -0.5, None, False, ""))
    t.append(("long", 12345, 99999.99, dbf.Date(1999, 12, 31), True, "m" * 300))
    dbf.delete(t[1])
    t.close()
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("check", "write"):
        print(__doc__)
        sys.exit(2)
    sys.exit(check(sys.argv[2]) if sys.argv[1] == "check" else write(sys.argv[2]))
