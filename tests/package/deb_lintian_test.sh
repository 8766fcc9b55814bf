#!/bin/sh
# Lintian on the Debian package of a package build: no tag at all but
# these two, which the test accepts (at the level of information):
#   - binary-has-unneeded-section .comment: strip keeps the compilers'
#     version notes; they cost a few hundred bytes.
#   - spelling-error-in-binary Buil, Delimeters: "Built:" cut short by the
#     scan, and the error log's label, written that way on purpose (other
#     programs' reports read the same).
# The program is hardened (PIE, -z relro -z now, _FORTIFY_SOURCE, stack
# protector), so hardening-no-bindnow and hardening-no-fortify-functions
# are faults here like any other tag.
#   deb_lintian_test.sh PACKAGE_BUILD_DIR VERSION
set -eu
build=$1 version=$2
command -v lintian >/dev/null || { echo "SKIP: no lintian"; exit 77; }
command -v dpkg-shlibdeps >/dev/null || { echo "SKIP: no dpkg-shlibdeps (package dpkg-dev)"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb="$scratch/out/jqjob_${version}_$(dpkg --print-architecture).deb"
lintian --fail-on none --display-info --display-experimental --pedantic "$deb" >"$scratch/tags" 2>"$scratch/errors" ||
  { cat "$scratch/tags" "$scratch/errors"; echo "FAIL: lintian did not run"; exit 1; }
cat "$scratch/tags"
grep -v -e '^I: jqjob: binary-has-unneeded-section .comment ' \
  -e '^I: jqjob: spelling-error-in-binary \(Buil Build\|Delimeters Delimiters\) ' "$scratch/tags" >"$scratch/faults" ||
  true
[ ! -s "$scratch/faults" ] || { echo "FAIL: lintian tags not accepted:"; cat "$scratch/faults"; exit 1; }
echo "ok: $deb"
