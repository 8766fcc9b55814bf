"""The processes of a soak: started, waited for, signalled by their own ids.

A process is waited for without being reaped first (waitid with WNOWAIT),
and taken out of the registry before it is reaped, so a signal is never
sent to a process id that the system has already given to another one.
"""

import fcntl
import os
import signal
import struct
import subprocess
import threading
import time

F_OFD_GETLK = 36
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
        request = struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, start, length, 0)
        answer = fcntl.fcntl(fd, F_OFD_GETLK, request)
        kind, _, at, size, _ = struct.unpack("hhqqi4x", answer)
        return None if kind == fcntl.F_UNLCK else (at, size)
    finally:
        os.close(fd)
