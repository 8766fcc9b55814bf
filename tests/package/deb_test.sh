#!/bin/sh
# The Debian package as an office gets it (scripts/package makes the same
# one): built by CPack from a package build, its control fields, its files
# (the users' documents only), its program stripped and hardened, and the
# installed program run on the demo table, with //INFO showing the
# package's version.
#   deb_test.sh PACKAGE_BUILD_DIR VERSION SOURCE_DIR
set -eu
build=$1 version=$2 source=$3
fail() { echo "FAIL: $*"; exit 1; }
command -v dpkg-shlibdeps >/dev/null || { echo "SKIP: no dpkg-shlibdeps (package dpkg-dev)"; exit 77; }
command -v hardening-check >/dev/null || { echo "SKIP: no hardening-check (package devscripts)"; exit 77; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb="$scratch/out/jqjob_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$scratch/out"; fail "no $deb"; }

# Control fields: the one version, dependencies from the binary.
dpkg-deb --info "$deb" >"$scratch/info"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = jqjob ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
field Depends | grep -q 'libc6 (>= ' || fail "Depends not computed from the binary: $(field Depends)"
field Description | head -1 | grep -qx 'Sets KOPIE to 2 where it is 1 or less in the shared table jq.dbf' ||
  fail "Description: $(field Description | head -1)"
[ "$(field Description | wc -l)" -ge 3 ] || fail "no extended description"
grep -q '^ Installed-Size: ' "$scratch/info" || fail "no Installed-Size in: $(cat "$scratch/info")"

# The files, exactly.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $6}' | sort >"$scratch/files"
cat >"$scratch/expected" <<LIST
-rw-r--r-- ./usr/share/doc/jqjob/README.md
-rw-r--r-- ./usr/share/doc/jqjob/changelog.gz
-rw-r--r-- ./usr/share/doc/jqjob/copyright
-rw-r--r-- ./usr/share/doc/jqjob/deployment.md
-rw-r--r-- ./usr/share/man/man1/jqjob.1.gz
-rwxr-xr-x ./usr/bin/jqjob
LIST
sort -o "$scratch/expected" "$scratch/expected"
diff "$scratch/expected" "$scratch/files" || fail "the package's files differ (- expected, + found)"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
readelf -S "$root/usr/bin/jqjob" >"$scratch/sections"
! grep -q '\.debug_info' "$scratch/sections" || fail "the program carries debug information"
! grep -q '\.symtab' "$scratch/sections" || fail "the program is not stripped"
# PIE, stack protector, fortified functions, -z relro and -z now. Not
# control-flow protection (--nocfprotection): the C library's own start
# files carry no CET marks on this release, so the linker drops the mark
# from every program, and the distribution's flags do not ask for it.
hardening-check --nocfprotection "$root/usr/bin/jqjob" >"$scratch/hardening" 2>&1 ||
  { cat "$scratch/hardening"; fail "hardening-check"; }
cmp -s "$root/usr/share/doc/jqjob/README.md" "$source/docs/README.user.md" ||
  fail "the package's README is not the users' one (docs/README.user.md)"
gzip -dc "$root/usr/share/man/man1/jqjob.1.gz" | grep -q "^\.TH JQJOB 1 \"[0-9-]*\" \"jqjob $version\"" ||
  fail "the manual page does not carry version $version"

# The installed program, without a terminal (its own session, input from
# /dev/null), on the demo table.
mkdir "$scratch/run"
/usr/bin/python3 "$source/scripts/dbf_demo.py" make "$scratch/run"
status=0
(cd "$scratch/run" && setsid -w timeout -s KILL 120 "$root/usr/bin/jqjob" //INFO </dev/null >"$scratch/out.txt" 2>"$scratch/err.txt") ||
  status=$?
[ "$status" -eq 0 ] || { cat "$scratch/err.txt"; fail "exit code $status"; }
grep -q "^jqjob $version" "$scratch/err.txt" || { cat "$scratch/err.txt"; fail "//INFO does not show jqjob $version"; }
/usr/bin/python3 "$source/scripts/dbf_demo.py" kopie "$scratch/run/jq.dbf" >"$scratch/kopie"
printf '%s\n' '[  2]' '[  2]' '[  2]' '[  5]' '[  2]' '[  2]' '[  2]' | diff - "$scratch/kopie" ||
  fail "KOPIE after the run (- expected, + found)"
echo "ok: $deb"
