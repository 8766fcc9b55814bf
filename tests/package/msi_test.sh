#!/bin/sh
# The Windows installer as an office deploys it (scripts/package makes the
# same one): built by CPack from the Windows build beside the zip, its
# version and upgrade code, then under wine a silent install into the
# folder the guide's scheduled task names, the installed jqjob.exe run on
# the demo table, a newer version installed over it (one product left,
# the newer), the older refused over the newer, and a silent uninstall
# that leaves nothing in Program Files and no entry among the installed
# programs. Runs inside the wine session of the Windows build (fixture
# wine; the session's prefix is the test's Windows machine).
#   msi_test.sh WIN_BUILD_DIR VERSION WINE WINEPREFIX SOURCE_DIR
set -eu
win=$1 version=$2 wine=$3 prefix=$4 source=$5
fail() { echo "FAIL: $*"; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }
[ -f "$win/CPackConfig.cmake" ] || skip "no Windows build in $win"
[ -x "$wine" ] || skip "no wine at $wine"
[ -d "$prefix" ] || skip "the wine session's prefix $prefix is not there"
for tool in wixl msiinfo faketime; do
  command -v $tool >/dev/null || skip "no $tool (packages wixl, msitools, faketime)"
done

scratch=$(mktemp -d)
windows() { env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all "$wine" "$@" </dev/null; }
z_path() { printf 'Z:%s' "$1" | tr / '\\'; }
installed_dir="$prefix/drive_c/Program Files/jqjob"
# A run that failed half-way takes its products out of the prefix again.
cleanup() {
  for msi in "$scratch/next/next.msi" "$scratch/out/jqjob-$version-x64.msi"; do
    [ -f "$msi" ] && windows msiexec /x "$(z_path "$msi")" /qn >/dev/null 2>&1
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

# The version after this one, for the upgrade: the last number raised.
next=$(printf '%s\n' "$version" | awk -F. -v OFS=. '{ $NF = $NF + 1; print }')
cpack --config "$win/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
cpack --config "$win/CPackConfig.cmake" -B "$scratch/next" -D CPACK_PACKAGE_VERSION="$next" \
  -D CPACK_JQ_MSI_NAME=next.msi >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; fail "cpack of $next"; }
msi="$scratch/out/jqjob-$version-x64.msi"
[ -f "$msi" ] || { ls "$scratch/out"; fail "no $msi beside the zip"; }
(cd "$scratch/out" && sha256sum -c --quiet "jqjob-$version-x64.msi.sha256") || fail "the msi's checksum file"

# The database: the project's version, the upgrade code of the source,
# a 64-bit package, exactly the four files.
property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v name="$2" '$1 == name { print $2 }'; }
[ "$(property "$msi" ProductVersion)" = "$version" ] || fail "ProductVersion $(property "$msi" ProductVersion)"
# Windows Installer compares GUIDs as written: upper case only.
upgrade_code=$(sed -n 's/.*UpgradeCode="\([-0-9A-F]*\)".*/\1/p' "$source/packaging/jqjob.wxs")
[ -n "$upgrade_code" ] || fail "no UpgradeCode in packaging/jqjob.wxs"
for m in "$msi" "$scratch/next/next.msi"; do
  [ "$(property "$m" UpgradeCode)" = "{$upgrade_code}" ] || fail "$m: UpgradeCode $(property "$m" UpgradeCode)"
done
[ "$(property "$msi" ProductCode)" != "$(property "$scratch/next/next.msi" ProductCode)" ] ||
  fail "versions $version and $next share the ProductCode"
msiinfo suminfo "$msi" | grep -qx 'Template: x64;1033' || fail "not a 64-bit package: $(msiinfo suminfo "$msi")"
msiinfo export "$msi" File | tr -d '\r' | awk -F'\t' 'NR > 3 { print $3 }' | sort >"$scratch/files"
printf '%s\n' README.txt deployment.txt jqjob.exe jqjob.txt | sort | diff - "$scratch/files" ||
  fail "the msi's files differ (- expected, + found)"

# The installed programs as Windows lists them (Apps, "Uninstall a program").
# The version of each installed jqjob, one a line.
entries() {
  windows reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' | awk '
    /^HKEY/ { if (name == "jqjob") print version; name = ""; version = "" }
    $1 == "DisplayName" { name = $3 }
    $1 == "DisplayVersion" { version = $3 }
    END { if (name == "jqjob") print version }'
}
[ ! -e "$installed_dir" ] || fail "$installed_dir is there before the install"

status=0
windows msiexec /i "$(z_path "$msi")" /qn || status=$?
[ "$status" -eq 0 ] || fail "msiexec /i: exit code $status"
# The files where the guide's scheduled task runs the program.
program=$(sed -n 's/.*\\"\(C:[^"]*\.exe\)\\".*/\1/p' "$source/docs/examples/jqjob-task.cmd")
exe="$prefix/drive_c/$(printf '%s' "${program#C:\\}" | tr '\\' /)"
[ -f "$exe" ] || fail "no $program after the install: $(ls "$prefix/drive_c/Program Files")"
(cd "$installed_dir" && ls) | sort | diff - "$scratch/files" || fail "the installed files differ (- expected, + found)"
tr -d '\r' <"$installed_dir/README.txt" | cmp -s - "$source/docs/README.user.md" || fail "README.txt is not docs/README.user.md"
[ "$(entries)" = "$version" ] || fail "installed programs: '$(entries)', not jqjob $version"

# The installed program on the demo table, without a console.
mkdir "$scratch/run"
/usr/bin/python3 "$source/scripts/dbf_demo.py" make "$scratch/run"
status=0
(cd "$scratch/run" && setsid -w timeout -s KILL 120 env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" \
  WINEDEBUG=-all "$wine" "$exe" //INFO //NOALERT </dev/null >"$scratch/out.txt" 2>"$scratch/err.txt") || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/err.txt"; fail "the installed jqjob.exe: exit code $status"; }
grep -q "^jqjob $version" "$scratch/err.txt" || { cat "$scratch/err.txt"; fail "//INFO does not show jqjob $version"; }
/usr/bin/python3 "$source/scripts/dbf_demo.py" kopie "$scratch/run/jq.dbf" >"$scratch/kopie"
printf '%s\n' '[  2]' '[  2]' '[  2]' '[  5]' '[  2]' '[  2]' '[  2]' | diff - "$scratch/kopie" ||
  fail "KOPIE after the installed program's run (- expected, + found)"

# A newer version replaces it; the older one is then refused.
status=0
windows msiexec /i "$(z_path "$scratch/next/next.msi")" /qn || status=$?
[ "$status" -eq 0 ] || fail "msiexec /i of $next over $version: exit code $status"
[ "$(entries)" = "$next" ] || fail "installed programs after the upgrade: '$(entries)', not jqjob $next alone"
[ -f "$exe" ] || fail "no $program after the upgrade"
status=0
windows msiexec /i "$(z_path "$msi")" /qn || status=$?
[ "$status" -ne 0 ] || fail "msiexec /i of $version over $next succeeded"
[ "$(entries)" = "$next" ] || fail "installed programs after the refused downgrade: '$(entries)'"

# Uninstalled, nothing is left.
status=0
windows msiexec /x "$(z_path "$scratch/next/next.msi")" /qn || status=$?
[ "$status" -eq 0 ] || fail "msiexec /x: exit code $status"
[ ! -e "$installed_dir" ] || fail "left in Program Files: $(find "$installed_dir")"
[ -z "$(entries)" ] || fail "still among the installed programs: $(entries)"
echo "ok: $msi"
