#!/usr/bin/python3
"""Makes the demo table jq.dbf and prints a table's records, reading the
bytes directly (independent of the engine that the demo runs).

    dbf_demo.py make FOLDER   writes FOLDER/jq.dbf
    dbf_demo.py show FILE     prints the records of FILE
    dbf_demo.py kopie FILE    prints KOPIE of each record, one a line, as
                              stored (blanks kept), for the tests
    dbf_demo.py compare BEFORE AFTER
                              prints the records of two copies of a table
                              side by side, and how many changed
"""
import struct
import sys
from datetime import date

FIELDS = [("NAZWA", "C", 20, 0), ("KOPIE", "N", 3, 0), ("DATA", "D", 8, 0)]
RECORDS = [
    (" ", "Faktura 2026/001", "  0", "20261201"),
    (" ", "Faktura 2026/002", "  1", "20261202"),
    (" ", "Zamowienie 17", "  2", "20261203"),
    (" ", "Oferta dla klienta", "  5", "20261204"),
    (" ", "Pusta liczba kopii", "   ", "20261205"),
    ("*", "Usuniety rekord", "  1", "20261206"),
    (" ", "Korekta 4", " -3", "20261207"),
]


def make(folder):
    today = date.today()
    header_len = 32 + 32 * len(FIELDS) + 1
    record_len = 1 + sum(f[2] for f in FIELDS)
    out = bytearray(struct.pack("<BBBBIHH20x", 0x03, today.year - 1900, today.month, today.day,
                                len(RECORDS), header_len, record_len))
    for name, kind, length, decimals in FIELDS:
        out += struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), length, decimals)
    out += b"\x0d"
    for flag, name, kopie, day in RECORDS:
        out += flag.encode() + name.ljust(20).encode() + kopie.encode() + day.encode()
    out += b"\x1a"
    with open(folder + "/jq.dbf", "wb") as f:
        f.write(out)


def show(path):
    fields, rows = records(path)
    print("  rec  del  " + "  ".join(f"{n:<{max(len(n), l)}}" for n, _, l in fields))
    for i, rec in enumerate(rows):
        cells = "  ".join(f"{rec[o:o + l].decode('cp852'):<{max(len(n), l)}}" for n, o, l in fields)
        print(f"  {i + 1:>3}  {'*' if rec[0:1] == b'*' else ' ':^3}  {cells}")


def records(path):
    """The table's fields (name, offset, length) and its records' bytes."""
    data = open(path, "rb").read()
    header_len, record_len = struct.unpack_from("<HH", data, 8)
    fields = []
    offset = 1
    for slot in range(32, header_len - 1, 32):
        if data[slot] == 0x0D:
            break
        name = data[slot:slot + 11].split(b"\0")[0].decode()
        fields.append((name, offset, data[slot + 16]))
        offset += data[slot + 16]
    count = (len(data) - header_len) // record_len
    return fields, [data[header_len + i * record_len: header_len + (i + 1) * record_len] for i in range(count)]


def compare(before_path, after_path):
    fields, before = records(before_path)
    _, after = records(after_path)
    kopie = next(f for f in fields if f[0] == "KOPIE")
    name = fields[0]
    text = lambda rec, f: rec[f[1]:f[1] + f[2]].decode("cp852")
    print(f"  rec  del  {name[0]:<{name[2]}}  KOPIE before  after")
    changed = 0
    for i, (old, new) in enumerate(zip(before, after)):
        mark = "  <- set to 2" if old != new else ""
        changed += old != new
        print(f"  {i + 1:>3}  {'*' if old[0:1] == b'*' else ' ':^3}  {text(old, name):<{name[2]}}"
              f"  {text(old, kopie):>12}  {text(new, kopie):>5}{mark}")
    print(f"{changed} of {len(before)} records changed.")


def kopie(path):
    fields, rows = records(path)
    _, offset, length = next(f for f in fields if f[0] == "KOPIE")
    for rec in rows:
        print("[" + rec[offset:offset + length].decode("ascii") + "]")


if __name__ == "__main__":
    {"make": make, "show": show, "kopie": kopie, "compare": compare}[sys.argv[1]](*sys.argv[2:])
