"""The processes of a soak: started, waited for, signalled by their own ids.

A process is waited for without being reaped first (waitid with WNOWAIT),
and taken out of the registry before it is reaped, so a signal is never
sent to a process id that the system has already given to another one.
"""

import errno
import fcntl
import os
import signal
import struct
import subprocess
import threading
import time

F_OFD_GETLK = 36
F_OFD_SETLK = 37
F_OFD_SETLKW = 38
POLL = 0.05  # how often a wait looks at its process: the exit is the event


class Child:
    """One process of the soak and how it may be ended from outside."""

    def __init__(self, popen, kind, group=False):
        self.popen = popen
        self.pid = popen.pid
        self.kind = kind
        self.group = group  # signals go to its process group (its pid)
        self.signals_sent = []
        self.returncode = None


class Registry:
    def __init__(self):
        self.lock = threading.Lock()
        self.running = {}

    def start(self, argv, kind, cwd, out_path, env=None, group=False, limits=None):
        """Starts argv without a terminal (a session of its own), standard
        input from /dev/null, standard output and error to out_path."""
        with open(out_path, "ab") as out:
            popen = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=out, env=env,
                                     start_new_session=True, preexec_fn=limits)
        child = Child(popen, kind, group)
        with self.lock:
            self.running[child.pid] = child
        return child

    def signal(self, child, sig):
        """Sends sig while the process is still this soak's; False after."""
        with self.lock:
            if self.running.get(child.pid) is not child:
                return False
            try:
                os.kill(-child.pid if child.group else child.pid, sig)
            except ProcessLookupError:
                return False
            child.signals_sent.append(sig)
            return True

    def wait(self, child, deadline=None, on_tick=None):
        """Waits for the end; returns the code (negative: the signal), or
        None at the deadline (time.monotonic()). on_tick runs each poll."""
        while True:
            done = os.waitid(os.P_PID, child.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
            if done is not None:
                with self.lock:
                    self.running.pop(child.pid, None)
                child.returncode = child.popen.wait()
                return child.returncode
            if deadline is not None and time.monotonic() >= deadline:
                return None
            if on_tick is not None:
                on_tick()
            time.sleep(POLL)

    def of_kinds(self, kinds):
        with self.lock:
            return [c for c in self.running.values() if c.kind in kinds]

    def end_all(self):
        """SIGKILL for whatever still runs, each by its own id; the ids of
        those that had to be ended are returned."""
        with self.lock:
            left = list(self.running.values())
        for child in left:
            self.signal(child, signal.SIGKILL)
        for child in left:
            self.wait(child, time.monotonic() + 60)
        return [(c.kind, c.pid) for c in left]


def held_lock(path, start, length):
    """The first open-file-description lock another open holds in the
    range, as (start, length), or None."""
    fd = os.open(path, os.O_RDWR)
    try:
        return first_held(fd, start, length)
    finally:
        os.close(fd)


def first_held(fd, start, length):
    """A lock that another open holds in the range, as (start, length),
    or None; fd is an open of the file."""
    request = struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, start, length, 0)
    kind, _, at, size, _ = struct.unpack("hhqqi4x", fcntl.fcntl(fd, F_OFD_GETLK, request))
    return None if kind == fcntl.F_UNLCK else (at, size)


def held_locks(fd, start, end, limit):
    """Up to `limit` locks others hold between start and end (excluded),
    from the lowest the system reports onwards."""
    found = []
    while start < end and len(found) < limit:
        held = first_held(fd, start, end - start)
        if held is None:
            break
        found.append(held)
        start = held[0] + max(held[1], 1)
    return found


def ofd_lock(fd, kind, start, length, wait=False):
    """Takes (fcntl.F_RDLCK, F_WRLCK) or releases (F_UNLCK) a range on fd's
    open file description; False when another holds it (without waiting)."""
    request = struct.pack("hhqqi4x", kind, os.SEEK_SET, start, length, 0)
    try:
        fcntl.fcntl(fd, F_OFD_SETLKW if wait else F_OFD_SETLK, request)
        return True
    except BlockingIOError:
        return False
    except OSError as e:
        if e.errno in (errno.EAGAIN, errno.EACCES):
            return False
        raise


def locks_of(pid):
    """The byte ranges (first, last) the process holds through any of its
    open file descriptions (/proc/PID/fdinfo); empty once it is gone."""
    held = set()
    try:
        names = os.listdir("/proc/%d/fdinfo" % pid)
    except OSError:
        return held
    for name in names:
        try:
            with open("/proc/%d/fdinfo/%s" % (pid, name)) as f:
                lines = f.read().splitlines()
        except OSError:
            continue
        for line in lines:
            words = line.split()
            if words and words[0] == "lock:" and words[-1].isdigit() and words[-2].isdigit():
                held.add((int(words[-2]), int(words[-1])))
    return held


def children_of(pid):
    """The ids of a process's children (its main thread's), empty once it
    is gone."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(w) for w in f.read().split()]
    except (OSError, ValueError):
        return []
