#!/bin/sh
# The manual page as the build makes it: groff with all warnings and
# mandoc's lint find nothing to say, it carries the project's version, and
# its cron and Task Scheduler examples read, as man shows them, exactly as
# the deployment guide's (docs/examples), which the guide's tests try.
#   man_page_test.sh MAN_PAGE VERSION SOURCE_DIR
set -eu
page=$1 version=$2 source=$3
fail() { printf 'FAIL: %s\n' "$*"; exit 1; }
command -v groff >/dev/null || { echo "SKIP: no groff"; exit 77; }
command -v mandoc >/dev/null || { echo "SKIP: no mandoc"; exit 77; }
out=$(groff -ww -man -z "$page" 2>&1) || fail "groff: $out"
[ -z "$out" ] || fail "groff warns: $out"
out=$(mandoc -T lint "$page" 2>&1) || fail "mandoc: $out"
[ -z "$out" ] || fail "mandoc warns: $out"
grep -q "^\.TH JQJOB 1 \"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\" \"jqjob $version\"" "$page" ||
  fail "the page's title line does not carry version $version: $(grep '^\.TH' "$page")"
shown=$(LC_ALL=C.UTF-8 MANWIDTH=80 groff -man -Tutf8 -P-cbou "$page")
for example in jqjob.cron jqjob-task.cmd; do
  line=$(grep -v '^#' "$source/docs/examples/$example")
  printf '%s\n' "$shown" | sed 's/^ *//' | grep -qxF "$line" ||
    fail "the page does not show $example as the guide has it: $line"
done
echo "ok: $page"
