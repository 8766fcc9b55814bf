#!/usr/bin/python3
"""Makes the demo table jq.dbf and prints a table's records, reading the
bytes directly (independent of the engine that the demo runs).

    dbf_demo.py make FOLDER   writes FOLDER/jq.dbf
    dbf_demo.py show FILE     prints the records of FILE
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
    print("  rec  del  " + "  ".join(f"{n:<{max(len(n), l)}}" for n, _, l in fields))
    for i in range(count):
        rec = data[header_len + i * record_len: header_len + (i + 1) * record_len]
        cells = "  ".join(f"{rec[o:o + l].decode('cp852'):<{max(len(n), l)}}" for n, o, l in fields)
        print(f"  {i + 1:>3}  {'*' if rec[0:1] == b'*' else ' ':^3}  {cells}")


if __name__ == "__main__":
    {"make": make, "show": show}[sys.argv[1]](sys.argv[2])
