"""The soak table's record, for the writers written in Python.

The same layout and check as tests/soak/soak_table.hpp (which says why it
is so): KOPIE N3, WHO C6, SEQ N8, PWHO C6, PSEQ N8, KWAS N3, DATA C32,
CHECK C8 (the CRC-32 of bytes 4 to 66, eight upper-case hex digits).
"""

import random
import zlib

HEADER_LENGTH = 289
RECORD_LENGTH = 75
CHECKED = slice(4, 67)
SHARE_BYTE = 0x7FFFFFFFFFFFFFFE
HEADER_LOCK = 1000000000  # the header/append byte; record n's lock at + n


def number(value, width):
    text = str(value)
    return (" " * (width - len(text)) + text).encode() if len(text) <= width else b"*" * width


def text(value, width):
    return value.encode()[:width].ljust(width, b" ")


def record_bytes(who, seq, prev_who, prev_seq, kopie, flag=b" "):
    k = number(kopie, 3)
    body = text(who, 6) + number(seq, 8) + text(prev_who, 6) + number(prev_seq, 8) + k
    body += bytes(random.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(32))
    check = b"%08X" % zlib.crc32(body)
    return flag + k + body + check


def read_number(field):
    """The value of a numeric field (blank is 0), or None for no number."""
    stripped = field.strip(b" ")
    if not stripped:
        return 0
    try:
        return int(stripped)
    except ValueError:
        return None


class Record:
    def __init__(self, raw):
        self.raw = raw
        self.flag = raw[0:1]
        self.kopie = read_number(raw[1:4])
        self.who = raw[4:10].decode("latin-1").rstrip(" ")
        self.seq = read_number(raw[10:18])
        self.kwas = read_number(raw[32:35])
        self.blank = raw[4:].strip(b" ") == b""
        self.check_holds = raw[67:75] == b"%08X" % zlib.crc32(raw[CHECKED])

    def whole(self):
        if not self.check_holds or None in (self.kopie, self.kwas, self.seq):
            return False
        return self.kopie == self.kwas or (self.kopie == 2 and self.kwas <= 1)

    def job_wrote_over_more_than_one(self):
        return self.check_holds and self.kopie == 2 and self.kwas is not None and self.kwas > 1
