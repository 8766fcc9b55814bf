#!/usr/bin/python3
"""The soak's office: many workstations on one jq.dbf for minutes, with faults.

Run by scripts/soak (which builds the programs, and puts this inside a mount
namespace of its own when it can, so the table's folder can be a small
filesystem that fills up for a moment). For the whole time, all at once:

  - the Linux jqjob again and again without a terminal, and in a terminal
    (tmux: the window closed by a key, or Alt+C at a random moment, the
    terminal's settings compared before and after);
  - jqjob.exe under wine again and again, without a terminal;
  - writers: soak_writer (this project's engine) editing, appending and
    disturbing (holding a record or the whole table, opening it
    exclusively for a moment), and, where a Samba share is given, SMB2
    clients (smb_writer.py) editing and appending over the share, one of
    them dropping its connection now and then while it holds a lock;
  - faults: jobs killed at random moments (SIGKILL, SIGTERM; SIGKILL for
    the wine ones), editors and disturbers killed (SIGKILL), and a
    full-disk moment (or, without a small filesystem, appends under a
    file-size limit).

Then the writers stop, one last job runs, and soak_check judges the table
against the writers' logs. One summary line; exit 1 on any violation, the
run folder (table, logs, the jobs' output) kept.

Every process this starts is ended by its own process id (a whole group
only for wine, whose program is a group of its own), and every server
(tmux, wine, Samba) by its own command.
"""

import argparse
import os
import random
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import soak_roles as roles  # noqa: E402


def parse_arguments():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--minutes", type=float, default=5.0)
    p.add_argument("--build", default=os.path.join(ROOT, "build"))
    p.add_argument("--win-build", default=os.path.join(ROOT, "build-win"))
    p.add_argument("--run", required=True, help="run folder (created; the table's folder is RUN/share)")
    p.add_argument("--small-fs", action="store_true", help="mount a small tmpfs on RUN/share (needs a mount namespace)")
    p.add_argument("--wine-prefix", default=os.environ.get("JQ_SOAK_WINE_PREFIX", ""),
                   help="wine prefix of the Windows workstation (default WIN_BUILD/wine-soak; one soak at a time each)")
    p.add_argument("--samba", action="store_true", help="serve the table's folder with a private Samba (SMB clients)")
    p.add_argument("--keep", action="store_true", help="keep the run folder after a run that passed")
    p.add_argument("--seed", type=int, default=None)
    return p.parse_args()


def main():
    args = parse_arguments()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    office = roles.Office(args, seed)
    try:
        office.prepare()
        office.work()
        office.finish()
    finally:
        office.tear_down()
    print(office.details_line(), flush=True)
    print(office.summary_line(), flush=True)
    if not office.passed():
        print("soak: the table, the logs and the jobs' output are kept in " + args.run, flush=True)
        return 1
    if not args.keep:
        shutil.rmtree(args.run, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
