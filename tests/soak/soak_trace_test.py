#!/usr/bin/python3
"""The soak's reading of a job's strace output: which records the job took
on, wrote, and wrote without holding their locks, on small traces written
here line by line as strace prints them."""

import os
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import soak_trace  # noqa: E402

OPEN = "fcntl(3, F_OFD_SETLK, {l_type=F_RDLCK, l_whence=SEEK_SET, l_start=9223372036854775806, l_len=1}) = 0"


def lock(kind, r, result="0"):
    return ("fcntl(3, F_OFD_SETLK, {l_type=%s, l_whence=SEEK_SET, l_start=%d, l_len=1}) = %s"
            % (kind, 1000000000 + r, result))


def write(r, length=75, part=0, fd=3):
    return 'pwrite64(%d, ""..., %d, %d) = %d' % (fd, length, 289 + (r - 1) * 75 + part, length)


REFUSED = "-1 EAGAIN (Resource temporarily unavailable) (DELAYED)"

# name, trace lines, count shown, (took on, changed, unlocked writes, findings)
CASES = [
    ("WriteUnderItsLock", [OPEN, lock("F_WRLCK", 1), write(1), lock("F_UNLCK", 1)], 1, ({1}, {1}, [], 0)),
    ("RecordFoundLockedIsTakenOnUnchanged",
     [OPEN, lock("F_WRLCK", 4, REFUSED), lock("F_WRLCK", 4, REFUSED), lock("F_WRLCK", 4, REFUSED)], 1,
     ({4}, set(), [], 0)),
    ("WriteAfterTheUnlock", [OPEN, lock("F_WRLCK", 2), lock("F_UNLCK", 2), write(2)], 1, ({2}, {2}, [2], 1)),
    ("SecondHalfAfterTheUnlock",
     [OPEN, lock("F_WRLCK", 3), write(3, 37), lock("F_UNLCK", 3), write(3, 38, 37), lock("F_WRLCK", 3)], 1,
     ({3}, {3}, [3], 1)),
    ("WriteOfARecordNeverLocked", [OPEN, write(5)], 0, (set(), {5}, [5], 1)),
    ("ShownCountOtherThanTheRecordsTakenOn", [OPEN, lock("F_WRLCK", 1), write(1), lock("F_UNLCK", 1)], 2,
     ({1}, {1}, [], 1)),
    # strace -f puts the process id first; writes to other files are not
    # the table's.
    ("LinesWithTheProcessId", ["77 " + OPEN, "77 " + lock("F_WRLCK", 6), "77 " + write(6), "77 " + write(6, fd=4)],
     1, ({6}, {6}, [], 0)),
    ("WriteToAnotherFile", [OPEN, write(7, fd=5)], 0, (set(), set(), [], 0)),
]


class JobTraceTest(unittest.TestCase):
    def test_cases(self):
        for name, lines, shown, (took_on, changed, unlocked, findings) in CASES:
            with self.subTest(name):
                trace = soak_trace.JobTrace(lines)
                self.assertEqual(trace.took_on, took_on)
                self.assertEqual(trace.changed, changed)
                self.assertEqual([r for r, _, _ in trace.unlocked_writes], unlocked)
                self.assertEqual(len(trace.findings("job", shown)), findings)

    def test_shown_count_read_from_the_screen(self):
        self.assertEqual(soak_trace.shown_count("  | Zmienielem     12 pozycji |"), 12)
        self.assertIsNone(soak_trace.shown_count("Otwieram plik"))
        self.assertIsNone(soak_trace.shown_count(None))


if __name__ == "__main__":
    unittest.main()
