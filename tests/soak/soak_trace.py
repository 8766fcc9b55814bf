"""The Linux job seen from outside: its lock requests and record writes as
strace records them, and what a run must show for them.

A traced run may also be slowed where a fault would hide: each lock request
returns late and each write starts late, so that the job holds a record's
lock (or, if it were wrong, does not) long enough for the office's watcher
to see it, wait for that record, and be there when the job writes.

From one run's trace:
  - took on: the records the job asked to lock (each at least once), which
    is what it must count and show, changed or found locked;
  - changed: the records it wrote;
  - unlocked writes: a write of a record while the job did not hold that
    record's lock (the lock protocol broken, whatever the table shows).
"""

import re

import soak_record as rec

STRACE = "/usr/bin/strace"
SHARE_BYTE = rec.SHARE_BYTE
RECORD_LOCKS = rec.HEADER_LOCK  # record n's lock byte is this + n

LOCK = re.compile(r"^(?:\d+ +)?fcntl\((\d+), F_OFD_SETLKW?, \{l_type=(F_\w+), l_whence=SEEK_SET, "
                  r"l_start=(\d+), l_len=(\d+)\}\) += (-?\d+)")
WRITE = re.compile(r"^(?:\d+ +)?pwrite64\((\d+), .*, (\d+), (\d+)\) += (-?\d+)")
SHOWN = re.compile(r"Zmienielem *(\d+) pozycji")


def traced(argv, trace_path, delay_ms=0):
    """argv run under strace, its lock requests and writes recorded in
    trace_path; with delay_ms each of them is slowed by that much."""
    words = [STRACE, "-f", "-qq", "--seccomp-bpf", "-e", "signal=none", "-s", "0", "-o", trace_path,
             "-e", "trace=fcntl,pwrite64"]
    if delay_ms:
        words += ["-e", "inject=fcntl:delay_exit=%d" % (delay_ms * 1000),
                  "-e", "inject=pwrite64:delay_enter=%d" % (delay_ms * 1000)]
    return words + argv


def shown_count(screen):
    """The count the result window shows, or None."""
    found = SHOWN.search(screen or "")
    return int(found.group(1)) if found else None


class JobTrace:
    def __init__(self, lines):
        self.took_on = set()
        self.granted = set()
        self.changed = set()
        self.unlocked_writes = []  # (record, offset, length)
        self.table_fds = set()
        held = set()
        for line in lines:
            self.take(line, held)

    @classmethod
    def read(cls, path):
        try:
            with open(path, "r", errors="replace") as f:
                return cls(f.read().splitlines())
        except OSError:
            return cls([])

    def take(self, line, held):
        lock = LOCK.match(line)
        if lock:
            fd, kind, start, length, result = lock.groups()
            start, length, granted = int(start), int(length), int(result) == 0
            if start == SHARE_BYTE:
                self.table_fds.add(fd)
            elif length == 1 and start > RECORD_LOCKS:
                r = start - RECORD_LOCKS
                if kind == "F_WRLCK":
                    self.took_on.add(r)
                    if granted:
                        self.granted.add(r)
                        held.add(r)
                elif kind == "F_UNLCK":
                    held.discard(r)
            return
        write = WRITE.match(line)
        if write and write.group(1) in self.table_fds:
            length, offset, result = (int(w) for w in write.groups()[1:])
            if offset < rec.HEADER_LENGTH or result <= 0:
                return
            first = (offset - rec.HEADER_LENGTH) // rec.RECORD_LENGTH + 1
            last = (offset + length - 1 - rec.HEADER_LENGTH) // rec.RECORD_LENGTH + 1
            for r in range(first, last + 1):
                self.changed.add(r)
                if r not in held:
                    self.unlocked_writes.append((r, offset, length))

    def findings(self, name, shown=None):
        """What this run did wrong, as "wrong: ..." findings."""
        out = ["wrong: %s wrote record %d (%d bytes at %d) without holding its lock" % (name, r, length, offset)
               for r, offset, length in self.unlocked_writes]
        if shown is not None and shown != len(self.took_on):
            out.append("wrong: %s showed %d records taken on; it asked for the locks of %d (%d changed, %d found "
                       "locked)" % (name, shown, len(self.took_on), len(self.changed & self.took_on),
                                    len(self.took_on - self.granted)))
        return out
