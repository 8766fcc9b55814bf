"""The office's watcher of the table's locks, and what it does with what it
sees.

It looks at the lock bytes every few milliseconds (F_OFD_GETLK from an open
of its own) and:

  - a record lock held by a traced Linux job (the job's own descriptors say
    so, /proc/PID/fdinfo): for a run chosen to die that way, SIGKILL at that
    moment, the job about to write or writing; otherwise it waits for that
    record (a blocking lock request), and once the job lets it go holds it
    for a moment, reading its bytes again and again: a job that wrote after
    letting the lock go, or wrote a record in parts around an unlock, is
    seen writing under the watcher's lock ("saw changed"), or leaves the
    record torn for the watcher to read ("saw torn");
  - now and then the same for a record another writer holds (the local
    editors pause before some of their writes, so their locks are seen);
  - the append byte held by a local appender: now and then SIGKILL for it
    there, inside its append (not while the disk is full: see Faults).

Its findings go to its own log (W.log), in the writers' lines, for the
checker. Every lock it takes is on a descriptor it closes when done.
"""

import fcntl
import os
import signal
import threading
import time

import soak_processes as procs
import soak_record as rec
from soak_role_base import Role

POLL = 0.01
MOST_WAITERS = 3
OTHERS_CHANCE = 0.15   # a poll that sees another writer's record lock waits for it
APPEND_KILL_CHANCE = 0.4
APPEND_KILL_GAP = 3.0  # seconds between kills inside appends


class TracedRun:
    """A Linux job run under strace (soak_trace.py), in a process group of
    its own; `aim`: it is to be killed when seen holding a record lock."""

    def __init__(self, child, aim):
        self.child = child
        self.aim = aim

    def job_pid(self):
        children = procs.children_of(self.child.pid)
        return children[0] if children else None

    def holds(self, offset):
        pid = self.job_pid()
        return pid is not None and (offset, offset) in procs.locks_of(pid)


class LogFile:
    def __init__(self, path):
        self.fd = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)

    def line(self, text):
        os.write(self.fd, (text + "\n").encode())  # one write: whole or absent


class LockWatcher(Role):
    WHO = "W"

    def __init__(self, office):
        super().__init__(office, "lock-watcher")
        self.fd = None
        self.log = LogFile(os.path.join(office.logs, self.WHO + ".log"))
        self.waiters = {}  # record -> thread
        self.waiters_lock = threading.Lock()
        self.last_append_kill = 0.0

    def run(self):
        super().run()
        # Every waiter gets its record once the writers have ended.
        with self.waiters_lock:
            waiters = list(self.waiters.values())
        for waiter in waiters:
            waiter.join(60)
            if waiter.is_alive():
                self.office.problem("the lock watcher still waits for a record after the writers ended")
        if self.fd is not None:
            os.close(self.fd)

    def once(self):
        if self.office.stopping.wait(POLL):
            return
        if self.fd is None:
            self.fd = os.open(self.office.table, os.O_RDWR)
        end = rec.HEADER_LOCK + 1 + 1000000000
        for start, length in procs.held_locks(self.fd, rec.HEADER_LOCK, end, 8):
            if start == rec.HEADER_LOCK:
                self.append_held()
            elif length == 1:
                self.record_held(start - rec.HEADER_LOCK)

    # --- kills inside an append

    def append_held(self):
        o = self.office
        if o.disk_full.is_set() or time.monotonic() - self.last_append_kill < APPEND_KILL_GAP:
            return
        for child in o.registry.of_kinds({"appender"}):
            if (rec.HEADER_LOCK, rec.HEADER_LOCK) in procs.locks_of(child.pid):
                self.last_append_kill = time.monotonic()
                if self.rng.random() < APPEND_KILL_CHANCE and o.registry.signal(child, signal.SIGKILL):
                    o.counts.add("kills")
                    o.counts.add("kills in appends")

    # --- the job's record locks

    def record_held(self, r):
        o = self.office
        with self.waiters_lock:
            if r in self.waiters:
                return  # the watcher's own lock, or one it waits for
        run = o.traced_run_holding(rec.HEADER_LOCK + r)
        if run is not None and run.aim:
            run.aim = False
            if o.registry.signal(run.child, signal.SIGKILL):
                o.counts.add("kills")
                o.counts.add("kills at a job's write")
            return
        if run is None and self.rng.random() >= OTHERS_CHANCE:
            return
        with self.waiters_lock:
            if len(self.waiters) >= MOST_WAITERS or r in self.waiters:
                return
            waiter = threading.Thread(target=self.wait_and_hold, args=(r, self.rng.uniform(0.2, 0.8)), daemon=True)
            self.waiters[r] = waiter
        waiter.start()

    def wait_and_hold(self, r, seconds):
        """Waits for record r's lock, then holds it for that long, reading
        the record again every few milliseconds."""
        fd = os.open(self.office.table, os.O_RDWR)
        try:
            # Opened shared as every program is: an exclusive open elsewhere
            # writes without record locks.
            if not procs.ofd_lock(fd, fcntl.F_RDLCK, rec.SHARE_BYTE, 1):
                return
            procs.ofd_lock(fd, fcntl.F_WRLCK, rec.HEADER_LOCK + r, 1, wait=True)
            self.office.counts.add("watcher holds")
            at = rec.HEADER_LENGTH + (r - 1) * rec.RECORD_LENGTH
            held = os.pread(fd, rec.RECORD_LENGTH, at)
            if len(held) == rec.RECORD_LENGTH:
                record = rec.Record(held)
                if not record.blank and not record.whole():
                    over = record.job_wrote_over_more_than_one()
                    self.log.line("saw %s %s %d" % ("over" if over else "torn", self.WHO, r))
            until = time.monotonic() + seconds
            while time.monotonic() < until:
                time.sleep(0.005)
                if os.pread(fd, rec.RECORD_LENGTH, at) != held:
                    self.log.line("saw changed %s %d" % (self.WHO, r))
                    break
        finally:
            os.close(fd)  # both locks go with the open
            with self.waiters_lock:
                self.waiters.pop(r, None)
