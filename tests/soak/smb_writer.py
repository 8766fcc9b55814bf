#!/usr/bin/python3
"""A Windows workstation on the soak table over SMB2: edits or appends.

    /usr/bin/python3 smb_writer.py edit|append WHO LOG STOP PORT [DROP]

Logs on as a guest to \\\\127.0.0.1\\jq on PORT (the Samba of
cmake/samba-session.sh, tests/support/smb_client.py) and works on jq.dbf
there until the file STOP exists, logging every act to LOG in the lines of
tests/soak/soak_log.hpp. Each open of the table takes a shared lock on the
share byte, as every program sharing the table does, so an exclusive open
elsewhere and this one refuse each other.

edit: locks a record (its byte, refused at once, tried again a few
times), reads it, checks it, writes a new one stamped with this writer's
name, unlocks. While it holds the lock it reads the record again now and
then: a change is someone writing under this lock ("saw changed"). With DROP (a chance from 0 to 1) an edit now and then ends
the connection at once while it holds the record's lock, before or after
its write, and the process with it: the server must let the locks go.

append: under the header/append byte (waited for), the record count from
the file size, the new record's byte locked, the record written where the
records end, the header's date and count rewritten, both unlocked. A write
that fails (a full disk) gives the file back its old length before the
locks go, so no part of a record is left behind.

While the file "quiet" exists beside STOP the table is not opened (the
office makes room for an exclusive open).
"""

import datetime
import os
import random
import socket
import struct
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))

from impacket import smb3structs as smb2  # noqa: E402
from impacket.smb3 import SessionError as Smb3Error  # noqa: E402
from impacket.smbconnection import SessionError  # noqa: E402

import soak_record as rec  # noqa: E402
from smb_client import Refused, Workstation  # noqa: E402

SMB_ERRORS = (Refused, SessionError, Smb3Error)


class Log:
    def __init__(self, path):
        self.fd = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)

    def line(self, text):
        os.write(self.fd, (text + "\n").encode())  # one write: whole or absent


class Writer:
    def __init__(self, who, log, stop, port, drop):
        self.who, self.log, self.stop, self.drop = who, Log(log), stop, drop
        self.quiet = os.path.join(os.path.dirname(stop), "quiet")
        self.seq = 0
        self.station = Workstation(port, "jq")

    def stopped(self):
        return os.path.exists(self.stop)

    def pause(self, low, high):
        time.sleep(random.uniform(low, high))

    def open(self):
        """The table opened shared; False when an exclusive open holds it."""
        try:
            self.station.open("jq.dbf", 3)
            self.station.lock(rec.SHARE_BYTE, 1, wait=False, shared=True)
            return True
        except SMB_ERRORS:
            self.station.close()
            self.log.line("wait %s open" % self.who)
            return False

    def count(self):
        return max(0, (self.station.size() - rec.HEADER_LENGTH) // rec.RECORD_LENGTH)

    def batch(self, one, low, high):
        if os.path.exists(self.quiet):
            self.pause(0.05, 0.15)
            return
        if not self.open():
            self.pause(0.05, 0.2)
            return
        for _ in range(random.randint(low, high)):
            if self.stopped():
                break
            one()
        self.station.close()
        self.pause(0.1, 0.8)  # closed for a while: an exclusive open elsewhere may come through

    # --- edits

    def pick_record(self):
        count = self.count()
        if count == 0:
            return 0
        return random.randint(1, min(count, 40)) if random.random() < 0.7 else random.randint(1, count)

    def lock_record(self, r, attempts):
        for _ in range(attempts):
            try:
                self.station.lock(rec.HEADER_LOCK + r, 1, wait=False)
                return True
            except SMB_ERRORS:
                self.log.line("wait %s record" % self.who)
                self.pause(0.03, 0.15)
        return False

    def edit(self):
        r = self.pick_record()
        if r == 0 or not self.lock_record(r, 6):
            return
        at = rec.HEADER_LENGTH + (r - 1) * rec.RECORD_LENGTH
        read = rec.Record(self.station.read(at, rec.RECORD_LENGTH))
        if not read.blank and not read.whole():
            self.log.line("saw %s %s %d" % ("over" if read.job_wrote_over_more_than_one() else "torn", self.who, r))
        prev_who, prev_seq = ("-", 0) if read.blank else (read.who, read.seq)
        kopie = random.randint(0, 9)
        if read.kopie is not None and read.kopie <= 1 and random.random() < 0.5:
            kopie = random.randint(2, 9)  # over a record the job may be waiting for
            self.hold_watching(r, at, read.raw, random.uniform(0.3, 1.2))
        self.seq += 1
        self.log.line("intent edit %s %d %d %s %d %d" % (self.who, self.seq, r, prev_who, prev_seq, kopie))
        record = rec.record_bytes(self.who, self.seq, "" if prev_who == "-" else prev_who, prev_seq, kopie,
                                  read.flag if read.flag in (b" ", b"*") else b" ")
        if random.random() < self.drop:
            self.drop_connection(at if random.random() < 0.5 else None, record)
        self.station.write(at, record)
        self.station.unlock(rec.HEADER_LOCK + r, 1)
        self.log.line("done edit %s %d %d" % (self.who, self.seq, r))
        self.pause(0.01, 0.15)

    def hold_watching(self, r, at, held, seconds):
        """Holds record r (locked) for that long, reading it again now and
        then: a change is a write under this lock, logged at once."""
        until = time.monotonic() + seconds
        while time.monotonic() < until:
            self.pause(0.02, 0.06)
            if self.station.read(at, rec.RECORD_LENGTH) != held:
                self.log.line("saw changed %s %d" % (self.who, r))
                return

    def drop_connection(self, at, record):
        """Ends the connection at once, holding the record's lock."""
        if at is not None:
            self.station.write(at, record)
        self.log.line("drop %s" % self.who)
        sock = self.station.smb._NetBIOSSession.get_socket()
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()
        os._exit(0)

    # --- appends

    def append(self):
        kopie = random.randint(0, 9)
        self.seq += 1
        self.log.line("intent append %s %d %d" % (self.who, self.seq, kopie))
        record = rec.record_bytes(self.who, self.seq, "", 0, kopie)
        for _ in range(20):
            try:
                n = self.append_once(record)
                self.log.line("done append %s %d %d" % (self.who, self.seq, n))
                self.pause(0.1, 0.4)
                return
            except Refused:
                self.log.line("wait %s append" % self.who)
                self.pause(0.03, 0.15)
            except SMB_ERRORS as e:
                self.log.line("failed %s %d %s" % (self.who, self.seq, str(e).split()[0] if str(e) else "error"))
                return
        self.log.line("failed %s %d append lock never had" % (self.who, self.seq))

    def append_once(self, record):
        station = self.station
        station.lock(rec.HEADER_LOCK, 1, wait=True)
        try:
            count = self.count()
            n = count + 1
            station.lock(rec.HEADER_LOCK + n, 1, wait=False)
            try:
                end = rec.HEADER_LENGTH + count * rec.RECORD_LENGTH
                try:
                    station.write(end, record)
                except SMB_ERRORS:
                    self.set_length(end)
                    raise
                today = datetime.date.today()
                station.write(1, bytes([(today.year - 1900) % 256, today.month, today.day]) + struct.pack("<I", n))
            finally:
                station.unlock(rec.HEADER_LOCK + n, 1)
        finally:
            station.unlock(rec.HEADER_LOCK, 1)
        return n

    def set_length(self, length):
        info = struct.pack("<q", length)
        self.station.smb.setInfo(self.station.tree, self.station.file, info, infoType=smb2.SMB2_0_INFO_FILE,
                                 fileInfoClass=smb2.SMB2_FILE_END_OF_FILE_INFO)


def main():
    if len(sys.argv) not in (6, 7) or sys.argv[1] not in ("edit", "append"):
        print("usage: smb_writer.py edit|append WHO LOG STOP PORT [DROP]", file=sys.stderr)
        return 2
    mode, who, log, stop, port = sys.argv[1:6]
    writer = Writer(who, log, stop, int(port), float(sys.argv[6]) if len(sys.argv) == 7 else 0.0)
    while not writer.stopped():
        if mode == "edit":
            writer.batch(writer.edit, 3, 10)
        else:
            writer.batch(writer.append, 1, 3)
    writer.station.close()
    writer.station.connection.logoff()
    return 0


if __name__ == "__main__":
    sys.exit(main())
