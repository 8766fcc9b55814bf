#!/bin/sh
# Lintian on the Debian package: no error and no warning. What it still
# says at the level of information (shown, not failed on):
#   - hardening-no-bindnow, hardening-no-fortify-functions: the build uses
#     the compiler's defaults (PIE and RELRO, not -z now or
#     _FORTIFY_SOURCE); the program reads no input but a DBF file and the
#     terminal's keys.
#   - binary-has-unneeded-section .comment: strip keeps the compilers'
#     version notes; they cost a few hundred bytes.
#   - spelling-error-in-binary Buil, Delimeters: "Built:" cut short by the
#     scan, and the error log's label, written that way on purpose (other
#     programs' reports read the same).
#   deb_lintian_test.sh BUILD_DIR VERSION
set -eu
build=$1 version=$2
command -v lintian >/dev/null || { echo "SKIP: no lintian"; exit 77; }
command -v dpkg-shlibdeps >/dev/null || { echo "SKIP: no dpkg-shlibdeps (package dpkg-dev)"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb="$scratch/out/jqjob_${version}_$(dpkg --print-architecture).deb"
lintian --fail-on error,warning --display-info "$deb"
