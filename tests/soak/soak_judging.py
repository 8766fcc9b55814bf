"""The table judged while the office works, after job runs, and the findings
of the whole soak put together.

After a job run (runs that end close together share one judgment) the
table is copied at a still moment: with a shared lock on the share byte
(no exclusive open), the append byte (no append, no header rewrite) and the
whole table's lock (no record locked, so none being written), each asked
for without waiting and all let go at once when one is refused, then tried
again. The copy goes to soak_check with the logs as they were before it was
taken (a write whose done line came later counts as unfinished there).

Findings: the checker's last verdict counts its own; a finding seen only in
a judgment on the way, or by the office itself (a job's trace, a job's
shown count), is added once, however often it was seen.
"""

import fcntl
import os
import subprocess
import threading
import time

import soak_processes as procs
import soak_record as rec
from soak_role_base import Role

STILL_PATIENCE = 10.0  # seconds to find a still moment for a copy
JUDGMENT_GAP = 2.0     # seconds at least between two judgments on the way
KINDS = ("torn", "lost", "wrong")


def today():
    return int(time.strftime("%Y%m%d"))


def still_copy(table, deadline):
    """The table's bytes at a still moment, or None when none came before
    the deadline (time.monotonic())."""
    ranges = ((fcntl.F_RDLCK, rec.SHARE_BYTE, 1), (fcntl.F_WRLCK, rec.HEADER_LOCK, 1),
              (fcntl.F_WRLCK, rec.HEADER_LOCK + 1, 1000000000))
    fd = os.open(table, os.O_RDWR)
    try:
        while True:
            if all(procs.ofd_lock(fd, kind, start, length) for kind, start, length in ranges):
                size = os.fstat(fd).st_size
                return os.pread(fd, size, 0)
            for _, start, length in ranges:
                procs.ofd_lock(fd, fcntl.F_UNLCK, start, length)
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.02)
    finally:
        os.close(fd)  # every lock goes with the open


class Findings:
    SHOWN = 100  # findings printed; the rest are counted

    def __init__(self):
        self.lock = threading.Lock()
        self.seen = set()

    def add(self, text):
        """A finding ("torn: ...", "lost: ...", "wrong: ..."); printed the
        first time, while fewer than SHOWN have been."""
        with self.lock:
            if text in self.seen:
                return
            self.seen.add(text)
            shown = len(self.seen) <= self.SHOWN
        if shown:
            print("soak: " + text, flush=True)
        elif len(self.seen) == self.SHOWN + 1:
            print("soak: (further findings are counted, not shown)", flush=True)

    def totals(self, verdict, final_findings):
        """torn, lost, wrong: the last verdict's counts and every other
        finding once."""
        with self.lock:
            extra = [t for t in self.seen if t not in final_findings]
        return {k: verdict.get(k, 0) + sum(1 for t in extra if t.startswith(k + ": ")) for k in KINDS}


def run_checker(checker, table, logs, first_day, options=()):
    """soak_check's findings and its verdict line as a dict (empty when it
    gave none), and its stderr."""
    argv = [checker, *options, "--days", str(first_day), str(today()), table, logs]
    done = subprocess.run(argv, capture_output=True, text=True, errors="replace")
    lines = done.stdout.splitlines()
    verdict = {}
    if lines and lines[-1].startswith("verdict "):
        verdict = {k: int(v) for k, v in (w.split("=") for w in lines[-1].split()[1:])}
        lines = lines[:-1]
    return [line for line in lines if line.split(":")[0] in KINDS], verdict, done.stderr


class Judging(Role):
    """Judges the table after job runs, and when another role asks (the
    full disk, before it is freed), one judgment at a time."""

    def __init__(self, office):
        super().__init__(office, "judging")
        self.due = threading.Event()
        self.lock = threading.Lock()
        self.folder = os.path.join(office.run, "judging")
        os.makedirs(self.folder, exist_ok=True)

    def job_ran(self):
        self.due.set()

    def once(self):
        o = self.office
        if not self.due.wait(0.5) or o.stopping.is_set():
            return
        self.due.clear()
        self.judge()
        o.stopping.wait(JUDGMENT_GAP)

    def judge(self):
        with self.lock:
            self.judge_once()

    def judge_once(self):
        o = self.office
        sizes = os.path.join(self.folder, "sizes")
        with open(sizes, "w") as f:
            for name in sorted(os.listdir(o.logs)):
                if name.endswith(".log"):
                    f.write("%s %d\n" % (name, os.path.getsize(os.path.join(o.logs, name))))
        data = still_copy(o.table, time.monotonic() + STILL_PATIENCE)
        if data is None:
            o.counts.add("judgments without a still moment")
            return
        copy = os.path.join(self.folder, "jq.dbf")
        with open(copy, "wb") as f:
            f.write(data)
        findings, verdict, errors = run_checker(o.checker, copy, o.logs, o.first_day,
                                                ("--during", "--done-before", sizes))
        if not verdict:
            o.problem("the checker gave no verdict on the way: %s" % errors)
            return
        o.counts.add("judgments")
        for finding in findings:
            o.findings.add(finding)
        if verdict.get("torn") or verdict.get("lost") or verdict.get("wrong"):
            kept = os.path.join(o.run, "judged-%d.dbf" % o.counts.add("tables kept"))
            os.replace(copy, kept)
