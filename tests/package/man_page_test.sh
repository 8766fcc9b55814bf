#!/bin/sh
# The manual page as the build makes it: groff with all warnings and
# mandoc's lint find nothing to say, and it carries the project's version.
#   man_page_test.sh MAN_PAGE VERSION
set -eu
page=$1 version=$2
fail() { echo "FAIL: $*"; exit 1; }
command -v groff >/dev/null || { echo "SKIP: no groff"; exit 77; }
command -v mandoc >/dev/null || { echo "SKIP: no mandoc"; exit 77; }
out=$(groff -ww -man -z "$page" 2>&1) || fail "groff: $out"
[ -z "$out" ] || fail "groff warns: $out"
out=$(mandoc -T lint "$page" 2>&1) || fail "mandoc: $out"
[ -z "$out" ] || fail "mandoc warns: $out"
grep -q "^\.TH JQJOB 1 \"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\" \"jqjob $version\"" "$page" ||
  fail "the page's title line does not carry version $version: $(grep '^\.TH' "$page")"
echo "ok: $page"
