#!/bin/sh
# Configures and builds the package build beside the ordinary one: the
# program as the Debian package ships it (-DJQ_PACKAGE_BUILD=ON: the
# distribution's hardening, no build path inside), without tests and
# benchmarks, for the tests of the Debian package (fixture package_build).
# A build already there is only brought up to date.
#   package_build.sh SOURCE_DIR BUILD_DIR GENERATOR [COMPILER_LAUNCHER]
set -eu
source=$1 dir=$2 generator=$3 launcher=${4:-}
cmake -S "$source" -B "$dir" -G "$generator" -DJQ_PACKAGE_BUILD=ON -DJQ_BUILD_TESTS=OFF -DJQ_BUILD_BENCH=OFF \
  ${launcher:+"-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher"} >"$dir.configure.log" 2>&1 ||
  { cat "$dir.configure.log"; echo "FAIL: configuring $dir"; exit 1; }
cmake --build "$dir" -j "${JQ_JOBS:-2}"
