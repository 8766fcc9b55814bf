#!/bin/sh
# wine-run.sh COMMAND [ARGS...]
#
# Runs one Windows test program under wine (COMMAND is wine with its
# environment, ARGS the program and its arguments): CTest's emulator for
# the Windows build. Under load, wine now and then fails to start a
# program: it ends at once with a failure, having printed nothing, before
# the program's main ran (every test program prints a line first). Such a
# run is made once more. A program that printed anything, or that fails
# the same way twice, is reported as it ran.
set -u
out=$(mktemp) || exit 1
"$@" >"$out" 2>&1
status=$?
if [ "$status" -ne 0 ] && [ ! -s "$out" ]; then
  "$@" >"$out" 2>&1
  status=$?
fi
cat "$out"
rm -f "$out"
exit "$status"
