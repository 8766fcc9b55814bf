#!/bin/sh
# The Windows zip as an office gets it (scripts/package makes the same
# one): built by CPack from the Windows build, its files, where they land
# when unpacked as the guide says, its text files with CR LF line ends,
# jqjob.exe's version resource, and that jqjob.exe run under wine on the
# demo table, with //INFO showing the version. Runs inside the wine
# session of the Windows build (fixture wine).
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
zip="$scratch/out/jqjob-$version-windows-x64.zip"
[ -f "$zip" ] || { ls "$scratch/out"; fail "no $zip"; }

# The files, with no folder around them.
unzip -Z1 "$zip" | sort >"$scratch/files"
printf '%s\n' README.txt deployment.txt jqjob.exe jqjob.txt | sort |
  diff - "$scratch/files" || fail "the zip's files differ (- expected, + found)"

# Unpacked as the guide says (unpack-zip.ps1), the program stands where the
# guide's scheduled task (jqjob-task.cmd) runs it. Both Windows paths are
# taken from the examples and laid out under a scratch C: drive.
examples="$source/docs/examples"
windows_path() { printf '%s\n' "$1" | sed -e 's|^C:\\|'"$scratch"'/C/|' -e 's|\\|/|g'; }
destination=$(sed -n "s/.*-DestinationPath '\([^']*\)'.*/\1/p" "$examples/unpack-zip.ps1")
program=$(sed -n 's/.*\\"\(C:[^"]*\.exe\)\\".*/\1/p' "$examples/jqjob-task.cmd")
[ -n "$destination" ] || fail "no -DestinationPath in unpack-zip.ps1"
[ -n "$program" ] || fail "no program path in jqjob-task.cmd"
dir=$(windows_path "$destination")
mkdir -p "$dir"
unzip -q "$zip" -d "$dir"
exe=$(windows_path "$program")
[ -f "$exe" ] ||
  fail "unpacked into $destination, the zip's jqjob.exe is not at the task's $program: $(cd "$scratch/C" && find . -type f)"

# Every line of the text files ends with CR LF; the manual page is plain
# text (no overstriking backspaces, no escape sequences) with the version;
# the README is the users' one.
for f in README.txt deployment.txt jqjob.txt; do
  [ -s "$dir/$f" ] || fail "$f is empty"
  awk '!/\r$/ { bad = NR } END { if (bad) { print "line " bad " has no CR"; exit 1 } }' "$dir/$f" || fail "$f"
done
! grep -q "$(printf '[\b\033]')" "$dir/jqjob.txt" || fail "jqjob.txt has control characters"
grep -q "jqjob $version" "$dir/jqjob.txt" || fail "jqjob.txt does not name version $version"
grep -q "^JQJOB(1)" "$dir/jqjob.txt" || fail "jqjob.txt is no rendered manual page"
tr -d '\r' <"$dir/README.txt" | cmp -s - "$source/docs/README.user.md" || fail "README.txt is not docs/README.user.md"

/usr/bin/python3 "$source/tests/package/version_resource.py" "$exe" "$version"

# The unpacked program under wine, without a terminal.
mkdir "$scratch/run"
/usr/bin/python3 "$source/scripts/dbf_demo.py" make "$scratch/run"
status=0
(cd "$scratch/run" && env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all \
  setsid -w timeout -s KILL 120 "$wine" "$exe" //INFO //NOALERT </dev/null >"$scratch/out.txt" 2>"$scratch/err.txt") ||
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
  setsid -w timeout -s KILL 120 "$wine" "$exe" </dev/null >"$scratch/out.txt" 2>"$scratch/err.txt") ||
  status=$?
[ "$status" -eq 1 ] || { cat "$scratch/err.txt"; fail "a missing table's exit code $status"; }
[ -f "$scratch/empty/error.log" ] || fail "no error.log"
printf 'Error DBFNTX/1001  Open error: jq.dbf (DOS Error 2); report written to Z:%s\\error.log\r\n' \
  "$(printf '%s' "$scratch/empty" | tr / '\\')" | cmp -s - "$scratch/err.txt" ||
  { od -c "$scratch/err.txt" | tail -4; fail "the unattended line: $(cat "$scratch/err.txt")"; }
echo "ok: $zip"
