#!/usr/bin/python3
"""scripts/setup.sh's installs without service starts: the refusing
policy file is there while the install runs and gone on every way out of
it (success, failure, the signals of an interrupted install), a machine's
own policy file is left alone, and the calling script's own traps stand.

The install is a fake apt-get on PATH that records what it saw of the
policy and then ends as each case wants; the calling script is a small
bash script shaped like the project's scripts (set -euo pipefail, an EXIT
trap of its own), started in a process group of its own as a terminal
starts a command, so that a signal reaches it and its install together.

    setup_sh_test.py SOURCE_DIR"""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True

SOURCE = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..")
# A guard against a hang only: every wait below ends at its event.
PATIENCE_S = 60

# Records whether the policy stands while the install runs and what it
# answers a start, then ends as $FAKE_INSTALL says: an exit status, or
# waiting until a signal ends it.
FAKE_APT_GET = r"""#!/bin/sh
policy=$JQ_SERVICE_POLICY
if [ -x "$policy" ]; then "$policy" samba start; answer=$?; else answer=none; fi
echo "$answer" >"$WORK/seen.tmp"
mv "$WORK/seen.tmp" "$WORK/seen"
case "$FAKE_INSTALL" in
  wait) exec sleep 3600 ;;
  *) exit "$FAKE_INSTALL" ;;
esac
"""

CALLER = r"""set -euo pipefail
. "$SOURCE/scripts/setup.sh"
trap 'echo caller-exit-trap >>"$WORK/caller"' EXIT
status=0
without_service_starts apt-get install -y samba || status=$?
echo "returned $status" >>"$WORK/caller"
trap -p EXIT >>"$WORK/caller"
"""
# The caller's EXIT trap as `trap -p` shows it.
CALLER_EXIT_TRAP = """trap -- 'echo caller-exit-trap >>"$WORK/caller"' EXIT"""


class Install:
    """One run of the calling script in a folder of its own."""

    def __init__(self, test, fake_install, own_policy=None):
        self.work = tempfile.mkdtemp(prefix="setup_sh_test.")
        test.addCleanup(subprocess.run, ["rm", "-rf", self.work])
        bin_dir = os.path.join(self.work, "bin")
        os.mkdir(bin_dir)
        apt_get = os.path.join(bin_dir, "apt-get")
        with open(apt_get, "w") as f:
            f.write(FAKE_APT_GET)
        os.chmod(apt_get, 0o755)
        self.policy = os.path.join(self.work, "policy-rc.d")
        if own_policy is not None:
            with open(self.policy, "w") as f:
                f.write(own_policy)
            os.chmod(self.policy, 0o755)
        env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"], WORK=self.work, SOURCE=SOURCE,
                   JQ_SERVICE_POLICY=self.policy, FAKE_INSTALL=str(fake_install))
        self.process = subprocess.Popen(["bash", "-c", CALLER], env=env, start_new_session=True,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        test.addCleanup(self.end)

    def file(self, name):
        path = os.path.join(self.work, name)
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return f.read()

    def seen_by_install(self):
        """What the install saw of the policy, once it has looked."""
        deadline = time.monotonic() + PATIENCE_S
        while (seen := self.file("seen")) is None:
            if self.process.poll() is not None:
                raise AssertionError("the script ended before its install ran: " + self.output())
            if time.monotonic() > deadline:
                raise AssertionError("the install never ran")
            time.sleep(0.01)
        return seen.strip()

    def output(self):
        return self.process.stdout.read().decode(errors="replace")

    def wait_for_group_end(self):
        """The script's status, once every process of its group has ended
        (an interrupted install's subshell may outlive the script)."""
        status = self.process.wait(timeout=PATIENCE_S)
        deadline = time.monotonic() + PATIENCE_S
        while True:
            try:
                os.killpg(self.process.pid, 0)
            except ProcessLookupError:
                return status
            if time.monotonic() > deadline:
                raise AssertionError("the install's processes outlived the script")
            time.sleep(0.01)

    def end(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        self.process.stdout.close()


class WithoutServiceStartsTest(unittest.TestCase):
    def test_an_install_that_ends_by_itself_removes_the_policy_and_returns_its_status(self):
        for status in (0, 3):
            with self.subTest(install_status=status):
                install = Install(self, status)
                self.assertEqual(install.seen_by_install(), "101", "no service start refused during the install")
                self.assertEqual(install.wait_for_group_end(), 0, install.output())
                self.assertFalse(os.path.exists(install.policy), "the policy outlived the install")
                # The caller's own EXIT trap is still set after the install,
                # and runs when the script ends.
                self.assertEqual(install.file("caller").splitlines(),
                                 ["returned %d" % status, CALLER_EXIT_TRAP, "caller-exit-trap"])

    def test_an_interrupted_install_removes_the_policy_and_ends_the_script_by_the_signal(self):
        for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=signal_number.name):
                install = Install(self, "wait")
                self.assertEqual(install.seen_by_install(), "101")
                os.killpg(install.process.pid, signal_number)
                self.assertEqual(install.wait_for_group_end(), -signal_number, install.output())
                self.assertFalse(os.path.exists(install.policy), "an interrupted install left the policy behind")
                # The script's own EXIT trap ran, not the install's.
                self.assertEqual(install.file("caller"), "caller-exit-trap\n")

    def test_a_machines_own_policy_is_left_as_it_is(self):
        own = "#!/bin/sh\nexit 0\n"
        for status in (0, 3, "wait"):
            with self.subTest(install=status):
                install = Install(self, status, own_policy=own)
                self.assertEqual(install.seen_by_install(), "0", "the machine's own policy was not the one asked")
                if status == "wait":
                    os.killpg(install.process.pid, signal.SIGTERM)
                install.wait_for_group_end()
                self.assertEqual(install.file("policy-rc.d"), own)


if __name__ == "__main__":
    unittest.main()
