"""The soak's office: its folders and servers, the roles that work on the
table at once (each a thread that starts its program again and again), the
faults, and the verdict at the end."""

import errno
import fcntl
import os
import random
import resource
import shlex
import shutil
import signal
import subprocess
import threading
import time

import soak_processes as procs
import soak_trace
from soak_judging import Findings, Judging, run_checker, today
from soak_role_base import Counts, Role, tail
from soak_watchers import LockWatcher, TracedRun

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TABLE_RECORDS = 200
JOB_GUARD = 180  # seconds: a job run still going then is hung
QUIET_PATIENCE = 30  # seconds a job waits for room made for an exclusive open
TRACED_SHARE = 0.5   # Linux runs without a terminal that run under strace, slowed
AIMED_SHARE = 0.3    # traced runs killed when seen holding a record lock
SMALL_FS_SIZE = "32m"
WINE = "/usr/lib/wine/wine64"
PYTHON = "/usr/bin/python3"  # Debian's, which sees python3-impacket


class Job(Role):
    """jqjob (or jqjob.exe under wine) without a terminal, as a scheduler
    starts it; one run in four is ended at a random moment."""

    def __init__(self, office, system):
        super().__init__(office, system + "-jobs")
        self.system = system

    def once(self):
        self.office.wait_while_quiet()
        self.office.run_job(self.system, self.rng, kill_chance=0.25)


class TerminalJob(Role):
    """jqjob in a terminal (tmux): its window closed by a key, or left for
    its five seconds, or Alt+C at a random moment, or a signal; the
    terminal's settings must come back (but after SIGKILL)."""

    def __init__(self, office):
        super().__init__(office, "tmux-jobs")

    def once(self):
        o = self.office
        o.wait_while_quiet()
        n = o.counts.add("tmux-started")
        folder = os.path.join(o.out, "tmux-%d" % n)
        os.makedirs(folder)
        # strace records the job's lock requests and writes (soak_trace.py);
        # the traced shell writes its id and becomes the job.
        strace = shlex.join(soak_trace.traced([], os.path.join(folder, "trace"))) if o.tracing else ""
        script = ('stty -g > {d}/before; {strace} sh -c \'echo $$ > "$0/pid"; exec "$1"\' {d} {job} 2> {d}/err; '
                  'echo $? > {d}/rc.tmp; stty -g > {d}/after; mv {d}/rc.tmp {d}/rc').format(
                      d=shlex.quote(folder), job=shlex.quote(o.jqjob), strace=strace)
        session = "job%d" % n
        if o.tmux("new-session", "-d", "-s", session, "-x", "100", "-y", "30", "-c", o.share, script) is None:
            o.problem("tmux could not start terminal job %d" % n)
            o.stopping.wait(1)
            return
        plan = self.rng.choices(["key", "alt", "wait", "kill"], [6, 2, 1, 1])[0]
        moment = self.rng.uniform(0, 2.5)
        sig = self.rng.choice([signal.SIGKILL, signal.SIGTERM])
        rc, shown = self.watch(folder, session, plan, moment, sig)
        self.judge(n, folder, plan, sig, rc, shown)
        o.job_ran()

    def watch(self, folder, session, plan, moment, sig):
        """The job's exit code (None when it hung) and the count its result
        window showed (None when not looked for or not seen)."""
        o = self.office
        start = time.monotonic()
        acted = False
        shown = None
        rc_path = os.path.join(folder, "rc")
        while not os.path.exists(rc_path):
            elapsed = time.monotonic() - start
            if elapsed > JOB_GUARD:
                o.tmux("kill-session", "-t", session)
                return None, shown
            if plan in ("key", "wait") and shown is None:
                shown = soak_trace.shown_count(o.tmux("capture-pane", "-p", "-t", session))
            if not acted and plan == "key" and shown is not None:
                acted = o.tmux("send-keys", "-t", session, "Enter") is not None
            elif not acted and plan == "alt" and elapsed >= moment:
                acted = o.tmux("send-keys", "-t", session, "M-c") is not None
            elif not acted and plan == "kill" and elapsed >= moment:
                acted = self.signal_job(folder, sig)
            # Each look at the screen is a tmux client process: a few a
            # second are enough.
            time.sleep(0.2)
        with open(rc_path) as f:
            return int(f.read().strip() or "-1"), shown

    def signal_job(self, folder, sig):
        """Signals the job by the id it wrote, while that id is still a
        jqjob (it is the pane shell's child until its code is written)."""
        try:
            with open(os.path.join(folder, "pid")) as f:
                pid = int(f.read().strip())
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                if b"jqjob" not in f.read():
                    return False
            if os.path.exists(os.path.join(folder, "rc")):
                return True
            os.kill(pid, sig)
        except (OSError, ValueError):
            return False
        self.office.counts.add("kills")
        return True

    def judge(self, n, folder, plan, sig, rc, shown):
        o = self.office
        o.counts.add("linux")
        o.counts.add("tmux")
        killed = plan == "kill" and rc == 128 + sig
        if rc is None:
            o.problem("terminal job %d still running after %d s" % (n, JOB_GUARD))
            return
        if "Cancelled at" in tail(os.path.join(folder, "err"), 40):
            o.counts.add("cancels")
        if rc != 0 and not killed:
            o.problem("terminal job %d ended with exit code %d:\n%s" % (n, rc, tail(os.path.join(folder, "err"))))
        # The count is judged for a run that showed its window and ended
        # by itself; the writes of every run.
        counted = shown if rc == 0 else None
        trace = soak_trace.JobTrace.read(os.path.join(folder, "trace"))
        for finding in trace.findings("terminal job %d" % n, counted):
            o.findings.add(finding)
        if counted is not None:
            o.counts.add("counts checked")
        if sig != signal.SIGKILL or plan != "kill":
            before, after = (tail(os.path.join(folder, name)) for name in ("before", "after"))
            if before != after:
                o.problem("terminal job %d left the terminal changed (%s -> %s)" % (n, before, after))


class Writer(Role):
    """soak_writer or smb_writer.py: one process after another, each with a
    new name; `killable` ones are among the fault's victims."""

    def __init__(self, office, kind, prefix, argv_of):
        super().__init__(office, kind)
        self.kind, self.prefix, self.argv_of = kind, prefix, argv_of

    def once(self):
        o = self.office
        who = "%s%d" % (self.prefix, o.counts.add("writer-" + self.prefix))
        log = os.path.join(o.logs, who + ".log")
        child = o.registry.start(self.argv_of(who, log), self.kind, o.share, os.path.join(o.out, who + ".txt"))
        rc = o.registry.wait(child)
        if rc == 3:
            o.counts.add("writer quits")
        elif rc != 0 and -rc not in child.signals_sent:
            o.problem("writer %s ended with %d:\n%s" % (who, rc, tail(os.path.join(o.out, who + ".txt"))))
        if rc != 0 and not o.stopping.is_set():
            time.sleep(self.rng.uniform(0.1, 0.5))


class Faults(Role):
    """SIGKILL for an editor, an appender or a disturber (local or SMB)
    every few seconds: their writes in flight are never counted as done.
    No appender while the disk is full: one killed between the part of a
    record a full disk let through and the truncation that takes it back
    would leave that part behind, where the verdict must be able to tell a
    write cut short and left so (a fault) from nothing."""

    VICTIMS = {"editor", "appender", "disturber", "smb-editor", "smb-appender"}
    APPENDERS = {"appender", "smb-appender"}

    def __init__(self, office):
        super().__init__(office, "faults")

    def once(self):
        self.office.stopping.wait(self.rng.uniform(2, 6))
        kinds = self.VICTIMS - self.APPENDERS if self.office.disk_full.is_set() else self.VICTIMS
        victims = self.office.registry.of_kinds(kinds)
        if victims and not self.office.stopping.is_set():
            if self.office.registry.signal(self.rng.choice(victims), signal.SIGKILL):
                self.office.counts.add("kills")


class ExclusiveOpens(Role):
    """Room for an exclusive open, with an append, a few seconds into the
    run and then every 20 to 28 seconds: while the file "quiet" exists no
    job starts and no writer opens the table; the exclusive writer removes
    it once its open is granted, so the others meet the table held
    exclusively (the jobs give up after their second) until it closes."""

    def __init__(self, office):
        super().__init__(office, "exclusive")
        self.next_at = office.started + self.rng.uniform(4, 10)

    def once(self):
        o = self.office
        if o.stopping.wait(max(0.0, self.next_at - time.monotonic())):
            return
        self.next_at = time.monotonic() + self.rng.uniform(20, 28)
        open(o.quiet, "w").close()
        who = "X%d" % o.counts.add("writer-X")
        argv = [o.writer, "exclusive", who, os.path.join(o.logs, who + ".log"), o.stop]
        child = o.registry.start(argv, "exclusive", o.share, os.path.join(o.out, who + ".txt"))
        rc = o.registry.wait(child, time.monotonic() + 60)
        if rc is None:
            o.problem("exclusive writer %s still running after a minute; ended" % who)
            o.registry.signal(child, signal.SIGKILL)
            o.registry.wait(child)
        elif rc == 3:
            o.counts.add("writer quits")
        elif rc != 0:
            o.problem("exclusive writer %s ended with %d:\n%s" % (who, rc, tail(os.path.join(o.out, who + ".txt"))))
        if os.path.exists(o.quiet):
            os.remove(o.quiet)


class DiskFull(Role):
    """A full disk for a moment, at 30 % of the run and every five minutes
    after; without a small filesystem, appends under a file-size limit
    instead."""

    def __init__(self, office):
        super().__init__(office, "disk-full")
        self.next_at = office.started + 0.3 * office.seconds

    def once(self):
        o = self.office
        if o.stopping.wait(max(0.0, self.next_at - time.monotonic())):
            return
        self.next_at = time.monotonic() + 300
        if o.small_fs:
            self.fill()
        else:
            self.limited_appends()
        o.counts.add("disk full")

    def fill(self):
        """Fills the table's filesystem (unbuffered writes: nothing is left
        to flush into the full disk) and frees it again once an appender
        has met the full disk and quit (an append needs a new page of the
        file only every fifty records or so), or after half a minute. The
        table is judged before the disk is freed: a write cut short and
        left so (part of a record after the last) is still there to see."""
        path = os.path.join(self.office.share, "filler")
        self.office.disk_full.set()
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        try:
            for chunk in (1 << 20, 4096, 1):
                try:
                    while True:
                        os.write(fd, b"\0" * chunk)
                except OSError as e:
                    if e.errno not in (errno.ENOSPC, errno.EFBIG):
                        raise
            quits = self.office.counts["writer quits"]
            until = time.monotonic() + 30
            while self.office.counts["writer quits"] == quits and time.monotonic() < until:
                if self.office.stopping.wait(procs.POLL):
                    break
            self.office.judging.judge()
        finally:
            os.close(fd)
            os.remove(path)
            self.office.disk_full.clear()

    def limited_appends(self):
        o = self.office
        size = os.path.getsize(o.table)
        limit = size + 2 * 75 + 30  # two appends fit, the third is cut
        who = "F%d" % o.counts.add("writer-F")
        argv = [o.writer, "append", who, os.path.join(o.logs, who + ".log"), o.stop]

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        child = o.registry.start(argv, "limited", o.share, os.path.join(o.out, who + ".txt"), limits=limited)
        if o.registry.wait(child, time.monotonic() + 5) is None:
            o.registry.signal(child, signal.SIGKILL)
            o.registry.wait(child)


class Office:
    def __init__(self, args, seed):
        self.args = args
        self.seed = seed
        self.rng = random.Random(seed)
        self.run = os.path.abspath(args.run)
        self.samba_dir = os.path.join(self.run, "samba")
        self.share = os.path.join(self.samba_dir, "share")
        self.table = os.path.join(self.share, "jq.dbf")
        self.logs = os.path.join(self.run, "logs")
        self.out = os.path.join(self.run, "out")
        self.stop = os.path.join(self.run, "stop")
        self.quiet = os.path.join(self.run, "quiet")  # the writers look for it beside the stop file
        self.jqjob = os.path.join(args.build, "jqjob")
        self.writer = os.path.join(args.build, "soak", "soak_writer")
        self.checker = os.path.join(args.build, "soak", "soak_check")
        self.jqjob_exe = os.path.join(args.win_build, "jqjob.exe")
        self.wine_prefix = args.wine_prefix or os.path.join(args.win_build, "wine-soak")
        self.wine_lock = None
        self.seconds = args.minutes * 60
        self.registry = procs.Registry()
        self.counts = Counts()
        self.stopping = threading.Event()
        self.disk_full = threading.Event()  # no appender is killed meanwhile (Faults)
        self.problems = []
        self.problem_lock = threading.Lock()
        self.roles = []
        self.small_fs = False
        self.samba_port = None
        self.wine = False
        self.tmux_socket = os.path.join(self.run, "tmux.sock")
        self.verdict = {}
        self.findings = Findings()
        self.final_findings = set()
        self.totals = {}
        self.first_day = today()
        self.traced = {}  # pid of strace -> TracedRun
        self.traced_lock = threading.Lock()
        self.judging = None
        self.tracing = False
        self.started = time.monotonic()

    # --- reporting

    def problem(self, text):
        with self.problem_lock:
            self.problems.append(text)
        print("soak: problem: " + text, flush=True)

    def passed(self):
        t = self.totals
        return bool(self.verdict) and not self.problems and all(t.get(k) == 0 for k in ("torn", "lost", "wrong"))

    def summary_line(self):
        v, c, t = self.verdict, self.counts, self.totals
        kills = c["kills"] + v.get("drops", 0)
        return ("soak: %g minutes; job runs: linux %d (%d in tmux), windows %d; appends %s; edits %s; kills %d; "
                "lock waits %s; torn %s; lost %s; wrong %s; problems %d") % (
            self.args.minutes, c["linux"], c["tmux"], c["windows"], v.get("appends", "?"), v.get("edits", "?"),
            kills, v.get("waits", "?"), t.get("torn", "?"), t.get("lost", "?"), t.get("wrong", "?"),
            len(self.problems))

    def details_line(self):
        v, c = self.verdict, self.counts
        return ("soak: seed %d; records %s; header count %s, date %s; exclusive opens %s (appends %d); "
                "SMB drops %s; cancels %d; writer quits %d; disk full %d%s; kills in appends %d, at a job's write %d; "
                "watcher holds %d; judgments %d (%d without a still moment); counts checked %d; "
                "SMB %s; wine %s; traces %s; unfinished writes %s") % (
            self.seed, v.get("records", "?"), v.get("header_count", "?"), v.get("header_day", "?"),
            v.get("exclusive", "?"), self.exclusive_appends(), v.get("drops", "?"), c["cancels"],
            c["writer quits"], c["disk full"], "" if self.small_fs else " (file-size limit)", c["kills in appends"],
            c["kills at a job's write"], c["watcher holds"], c["judgments"], c["judgments without a still moment"],
            c["counts checked"], "on" if self.samba_port else "off", "on" if self.wine else "off",
            "on" if self.tracing else "off", v.get("unfinished", "?"))

    def exclusive_appends(self):
        """Appends seen to succeed in exclusive opens: the exclusive
        writers' and the disturbers' (whose appends are all exclusive)."""
        n = 0
        for name in os.listdir(self.logs) if os.path.isdir(self.logs) else []:
            if name[0] in "XD" and name.endswith(".log"):
                with open(os.path.join(self.logs, name), errors="replace") as f:
                    n += sum(1 for line in f if line.startswith("done append "))
        return n

    # --- servers and tools

    def tmux(self, *words):
        """Output of a tmux command on the office's own server; None when
        it failed."""
        done = subprocess.run(["tmux", "-S", self.tmux_socket, "-f", "/dev/null", *words], capture_output=True,
                              text=True, errors="replace")
        return done.stdout if done.returncode == 0 else None

    def prepare(self):
        for folder in (self.share, self.logs, self.out):
            os.makedirs(folder, exist_ok=True)
        if self.args.small_fs:
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + SMALL_FS_SIZE, "soak", self.share], check=True)
            self.small_fs = True
        subprocess.run([self.writer, "make", str(TABLE_RECORDS), os.path.join(self.logs, "INIT.log")], cwd=self.share,
                       check=True)
        self.tracing = subprocess.run(soak_trace.traced(["true"], "/dev/null"), capture_output=True).returncode == 0
        if not self.tracing:
            self.problem("strace cannot trace here: the jobs run untraced (no trace checks, no aimed kills)")
        # A session that outlives the job sessions keeps the server up.
        self.tmux("new-session", "-d", "-s", "keeper", "-x", "100", "-y", "30", "sleep 1000000")
        self.start_wine()
        if self.args.samba:
            self.start_samba()

    def start_wine(self):
        if not (os.path.exists(self.jqjob_exe) and os.access(WINE, os.X_OK)):
            self.problem("no jqjob.exe or no wine: no Windows workstation")
            return
        # Starting a session ends any server of the prefix, and a server
        # started in another soak's namespace sees another table folder:
        # one soak at a time per prefix.
        self.wine_lock = open(self.wine_prefix + ".soak-lock", "w")
        try:
            fcntl.flock(self.wine_lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            self.problem("another soak uses the wine prefix %s (JQ_SOAK_WINE_PREFIX names another)" % self.wine_prefix)
            return
        subprocess.run(["sh", os.path.join(ROOT, "cmake", "wine-session.sh"), "start", WINE, self.wine_prefix,
                        "null-display"], check=True)
        self.wine = True

    def start_samba(self):
        subprocess.run(["sh", os.path.join(ROOT, "cmake", "samba-session.sh"), "start", self.samba_dir], check=True)
        if os.path.exists(os.path.join(self.samba_dir, "unavailable")):
            self.problem("no Samba: " + tail(os.path.join(self.samba_dir, "unavailable")))
            return
        with open(os.path.join(self.samba_dir, "port")) as f:
            self.samba_port = f.read().strip()

    # --- jobs

    def job_argv(self, system):
        if system == "linux":
            return [self.jqjob], False
        return (["/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "WINEPREFIX=" + self.wine_prefix,
                 "WINEDEBUG=-all", WINE, self.jqjob_exe], True)

    def run_job(self, system, rng, kill_chance):
        """One job run without a terminal; with kill_chance it is signalled
        at a random moment (SIGKILL or SIGTERM; SIGKILL for wine, its
        program ending as a Windows process ended from outside does)."""
        n = self.counts.add(system + "-started")
        out = os.path.join(self.out, "%s-%d.txt" % (system, n))
        argv, group = self.job_argv(system)
        trace = None
        if system == "linux" and self.tracing and kill_chance > 0 and rng.random() < TRACED_SHARE:
            trace = os.path.join(self.out, "linux-%d.trace" % n)
            argv, group = soak_trace.traced(argv, trace, rng.randint(10, 60)), True
        child = self.registry.start(argv, "job", self.share, out, group=group)
        if trace:
            with self.traced_lock:
                self.traced[child.pid] = TracedRun(child, aim=rng.random() < AIMED_SHARE)
        start = time.monotonic()
        kill_at = start + rng.uniform(0, 2.5 if system == "linux" else 6) if rng.random() < kill_chance else None
        sig = signal.SIGKILL if system == "windows" else rng.choice([signal.SIGKILL, signal.SIGTERM])

        def tick():
            nonlocal kill_at
            if kill_at is not None and time.monotonic() >= kill_at:
                kill_at = None
                if self.registry.signal(child, sig):
                    self.counts.add("kills")

        rc = self.registry.wait(child, start + JOB_GUARD, tick)
        with self.traced_lock:
            self.traced.pop(child.pid, None)
        self.job_ended(system, n, child, rc, out)
        if trace:
            for finding in soak_trace.JobTrace.read(trace).findings("linux job %d" % n):
                self.findings.add(finding)
        self.job_ran()
        return rc

    def job_ran(self):
        if self.judging is not None:
            self.judging.job_ran()

    def traced_run_holding(self, offset):
        """The traced job run whose job holds the lock byte at offset."""
        with self.traced_lock:
            runs = list(self.traced.values())
        for run in runs:
            if run.holds(offset):
                return run
        return None

    def wait_while_quiet(self):
        """Waits while room is made for an exclusive open (bounded)."""
        until = time.monotonic() + QUIET_PATIENCE
        while os.path.exists(self.quiet) and time.monotonic() < until:
            if self.stopping.wait(procs.POLL):
                return

    def job_ended(self, system, n, child, rc, out):
        self.counts.add(system)
        if rc is None:
            self.problem("%s job %d still running after %d s; ended" % (system, n, JOB_GUARD))
            self.registry.signal(child, signal.SIGKILL)
            self.registry.wait(child)
            return
        if rc == 0 or -rc in child.signals_sent:
            return
        # A group's leader (wine's, strace) may end with the code of the
        # signal its program died of.
        if child.group and child.signals_sent and rc == 128 + child.signals_sent[-1]:
            return
        log = os.path.join(self.share, "error.log")
        self.problem("%s job %d ended with exit code %d:\n%s\n%s" % (system, n, rc, tail(out), tail(log)))

    # --- the run

    def writer_roles(self):
        stop = self.stop

        def local(mode):
            return lambda who, log: [self.writer, mode, who, log, stop]

        roles = [Writer(self, "editor", "E", local("edit")), Writer(self, "editor", "E", local("edit")),
                 Writer(self, "appender", "A", local("append")), Writer(self, "disturber", "D", local("disturb"))]
        if self.samba_port:
            smb = os.path.join(HERE, "smb_writer.py")

            def remote(mode, drop):
                return lambda who, log: [PYTHON, smb, mode, who, log, stop, self.samba_port, drop]

            roles += [Writer(self, "smb-editor", "S", remote("edit", "0.01")),
                      Writer(self, "smb-appender", "T", remote("append", "0"))]
        return roles

    def work(self):
        self.started = time.monotonic()
        self.judging = Judging(self)
        self.roles = ([Job(self, "linux"), TerminalJob(self)] + self.writer_roles() +
                      [Faults(self), DiskFull(self), ExclusiveOpens(self), LockWatcher(self), self.judging])
        if self.wine:
            self.roles.append(Job(self, "windows"))
        for role in self.roles:
            role.start()
        end = self.started + self.seconds
        while not self.stopping.wait(min(60.0, max(0.0, end - time.monotonic()))):
            if time.monotonic() >= end:
                break
            print("soak: %.0f of %g minutes: job runs linux %d, windows %d; kills %d" % (
                (time.monotonic() - self.started) / 60, self.args.minutes, self.counts["linux"],
                self.counts["windows"], self.counts["kills"]), flush=True)
        self.stop_roles()

    def stop_roles(self):
        open(self.stop, "w").close()
        self.stopping.set()
        for role in self.roles:
            role.join(JOB_GUARD + 60)
            if role.is_alive():
                self.problem("%s did not stop" % role.name)
        left = self.registry.end_all()
        if left:
            self.problem("still running when the writers stopped, ended: %s" % left)

    def finish(self):
        self.look_for_locks_left()
        rc = self.run_job("linux", random.Random(0), kill_chance=0)
        if rc != 0:
            self.problem("the last job ended with exit code %s" % rc)
        self.judge()

    def look_for_locks_left(self):
        for start, length, what in ((0x7FFFFFFFFFFFFFFE, 1, "share byte"), (1000000000, 1000000001, "lock bytes")):
            held = procs.held_lock(self.table, start, length)
            if held:
                self.problem("a lock left on the table's %s at %d (+%d) once every writer had ended" % (what, *held))

    def judge(self):
        findings, verdict, errors = run_checker(self.checker, self.table, self.logs, self.first_day)
        if not verdict:
            self.problem("the checker gave no verdict: %s" % errors)
            return
        self.verdict = verdict
        self.final_findings = set(findings)
        for finding in findings:
            self.findings.add(finding)
        self.totals = self.findings.totals(verdict, self.final_findings)

    def tear_down(self):
        self.stopping.set()
        if not os.path.exists(self.stop):
            open(self.stop, "w").close()
        left = self.registry.end_all()
        if left:
            self.problem("ended at tear-down: %s" % left)
        self.tmux("kill-server")
        if self.wine:
            subprocess.run(["sh", os.path.join(ROOT, "cmake", "wine-session.sh"), "stop", WINE, self.wine_prefix])
        if self.args.samba:
            subprocess.run(["sh", os.path.join(ROOT, "cmake", "samba-session.sh"), "stop", self.samba_dir])
        if self.small_fs:
            if self.passed():
                subprocess.run(["umount", self.share])
            else:
                self.keep_table()

    def keep_table(self):
        """The small filesystem goes with the namespace: the table and what
        else is there are copied out first."""
        kept = os.path.join(self.run, "share-kept")
        shutil.copytree(self.share, kept, dirs_exist_ok=True)
        subprocess.run(["umount", self.share])
