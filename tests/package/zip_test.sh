#!/bin/sh
# The Windows zip as an office gets it (scripts/package makes the same
# one): built by CPack from the Windows build, its files, its text files
# with CR LF line ends, jqjob.exe's version resource, and the zip's
# jqjob.exe run under wine on the demo table, with //INFO showing the
# version. Runs inside the wine session of the Windows build (fixture wine).
#   zip_test.sh WIN_BUILD_DIR VERSION WINE WINEPREFIX SOURCE_DIR
set -eu
win=$1 version=$2 wine=$3 prefix=$4 source=$5
fail() { echo "FAIL: $*"; exit 1; }
[ -f "$win/CPackConfig.cmake" ] || { echo "SKIP: no Windows build in $win"; exit 77; }
[ -x "$wine" ] || { echo "SKIP: no wine at $wine"; exit 77; }
[ -d "$prefix" ] || { echo "SKIP: the wine session's prefix $prefix is not there"; exit 77; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cpack --config "$win/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
name="jqjob-$version-windows-x64"
zip="$scratch/out/$name.zip"
[ -f "$zip" ] || { ls "$scratch/out"; fail "no $zip"; }

unzip -Z1 "$zip" | grep -v '/$' | sort >"$scratch/files"
printf '%s\n' "$name/README.txt" "$name/deployment.txt" "$name/jqjob.exe" "$name/jqjob.txt" | sort |
  diff - "$scratch/files" || fail "the zip's files differ (- expected, + found)"
unzip -q "$zip" -d "$scratch/x"
dir="$scratch/x/$name"

# Every line of the text files ends with CR LF; the manual page is plain
# text (no overstriking backspaces, no escape sequences) with the version.
for f in README.txt deployment.txt jqjob.txt; do
  [ -s "$dir/$f" ] || fail "$f is empty"
  awk '!/\r$/ { bad = NR } END { if (bad) { print "line " bad " has no CR"; exit 1 } }' "$dir/$f" || fail "$f"
done
! grep -q "$(printf '[\b\033]')" "$dir/jqjob.txt" || fail "jqjob.txt has control characters"
grep -q "jqjob $version" "$dir/jqjob.txt" || fail "jqjob.txt does not name version $version"
grep -q "^JQJOB(1)" "$dir/jqjob.txt" || fail "jqjob.txt is no rendered manual page"

/usr/bin/python3 "$source/tests/package/version_resource.py" "$dir/jqjob.exe" "$version"

# The zip's program under wine, without a terminal.
mkdir "$scratch/run"
/usr/bin/python3 "$source/scripts/dbf_demo.py" make "$scratch/run"
status=0
(cd "$scratch/run" && env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all \
  setsid -w timeout -s KILL 120 "$wine" "$dir/jqjob.exe" //INFO //NOALERT </dev/null >"$scratch/out.txt" 2>"$scratch/err.txt") ||
  status=$?
[ "$status" -eq 0 ] || { cat "$scratch/err.txt"; fail "exit code $status"; }
grep -q "^jqjob $version" "$scratch/err.txt" || { cat "$scratch/err.txt"; fail "//INFO does not show jqjob $version"; }
/usr/bin/python3 "$source/scripts/dbf_demo.py" kopie "$scratch/run/jq.dbf" >"$scratch/kopie"
printf '%s\n' '[  2]' '[  2]' '[  2]' '[  5]' '[  2]' '[  2]' '[  2]' | diff - "$scratch/kopie" ||
  fail "KOPIE after the run (- expected, + found)"
# Without a table and without a console, the one line on standard error
# names the error and where the report went, with the Windows line end.
mkdir "$scratch/empty"
status=0
(cd "$scratch/empty" && env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all \
  setsid -w timeout -s KILL 120 "$wine" "$dir/jqjob.exe" </dev/null >"$scratch/out.txt" 2>"$scratch/err.txt") ||
  status=$?
[ "$status" -eq 1 ] || { cat "$scratch/err.txt"; fail "a missing table's exit code $status"; }
[ -f "$scratch/empty/error.log" ] || fail "no error.log"
printf 'Error DBFNTX/1001  Open error: jq.dbf (DOS Error 2); report written to Z:%s\\error.log\r\n' \
  "$(printf '%s' "$scratch/empty" | tr / '\\')" | cmp -s - "$scratch/err.txt" ||
  { od -c "$scratch/err.txt" | tail -4; fail "the unattended line: $(cat "$scratch/err.txt")"; }
echo "ok: $zip"
