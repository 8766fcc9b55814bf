# Sourced by the scripts: the Debian packages the build and the tests need,
# named in this one place, installed when missing.

# Building the program alone (scripts/demo).
JQ_PACKAGES_PROGRAM=(g++ cmake ninja-build)
# Building and the Linux tests; the tests of the packages and documents
# check them with dpkg-shlibdeps (through CPack), lintian, mandoc and groff;
# the terminal tests compile a Latin-2 locale with localedef (locales); the
# budget test counts the job's instructions and system calls per record
# under valgrind.
JQ_PACKAGES_BUILD=("${JQ_PACKAGES_PROGRAM[@]}" libgtest-dev libgmock-dev tmux locales dpkg-dev lintian mandoc groff-base valgrind)
# The demo's table maker and viewer.
JQ_PACKAGES_DEMO=(python3)
# The Windows build and its tests under wine.
JQ_PACKAGES_WINDOWS=(g++-mingw-w64-x86-64 wine64 googletest groff-base)
# The SMB tests: a private Samba server on loopback (started and stopped by
# the tests themselves, never as the system's service) and SMB clients
# playing the other workstations (run by Debian's /usr/bin/python3).
JQ_PACKAGES_SMB=(samba python3-impacket)
# The packages (scripts/package): Depends computed by dpkg-shlibdeps, the
# manual page rendered as text for the Windows zip (the guide's systemd
# units are checked where systemd-analyze is there, and skipped otherwise).
JQ_PACKAGES_PACKAGE=("${JQ_PACKAGES_PROGRAM[@]}" g++-mingw-w64-x86-64 dpkg-dev groff-base)
# The soak's view of the Linux job from outside (its lock requests and
# writes, slowed where a fault would hide).
JQ_PACKAGES_SOAK=(strace)
# Fuzzing only (scripts/fuzz).
JQ_PACKAGES_FUZZ=(clang-14 libclang-rt-14-dev)

# ensure_packages NAME... : installs the named packages that are missing.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  without_service_starts $sudo env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# without_service_starts COMMAND... : runs an install with no service of the
# packages started. A package such as samba would otherwise start the
# system's own servers with the system's configuration on a machine where
# the tests want only their private one. Debian's maintainer scripts ask
# /usr/sbin/policy-rc.d (invoke-rc.d and deb-systemd-invoke alike); where
# the machine has none, one that refuses every start is there for the
# install only. A machine's own policy file is left as it is.
without_service_starts() {
  local policy=/usr/sbin/policy-rc.d
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  if [ -e "$policy" ]; then
    "$@"
    return
  fi
  printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
  $sudo chmod 755 "$policy"
  local status=0
  "$@" || status=$?
  $sudo rm -f "$policy"
  return "$status"
}

# Parallel jobs for builds and test runs: at most two, the machines being
# 2-core ones shared by several builds.
JQ_JOBS="${JQ_JOBS:-2}"

# configure_and_build DIR [cmake args...]
configure_and_build() {
  local dir="$1"
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JQ_JOBS"
}
