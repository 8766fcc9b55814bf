# Sourced by the scripts: the Debian packages the build and the tests need,
# named in this one place, installed when missing.

# Building the program alone (scripts/demo).
JQ_PACKAGES_PROGRAM=(g++ cmake ninja-build)
# Building and the Linux tests; the tests of the packages and documents
# check them with dpkg-shlibdeps (through CPack), lintian, hardening-check
# (devscripts), mandoc and groff, and the deployment guide's fstab line
# with the SMB mount helper it needs (cifs-utils) and its read-only look
# at the table (python3-dbfread); the terminal tests compile a Latin-2
# locale with localedef (locales); the time-zone runs of the tests set TZ
# to zones of tzdata (so does wine for the Windows programs it runs); the
# job on a FUSE mount of its folder
# is tried on bindfs (it needs /dev/fuse and root or fusermount when it
# runs, and skips without them); the budget test counts the job's
# instructions and system calls per record under valgrind.
JQ_PACKAGES_BUILD=("${JQ_PACKAGES_PROGRAM[@]}" libgtest-dev libgmock-dev tmux locales tzdata dpkg-dev lintian devscripts
  mandoc groff-base cifs-utils python3-dbfread bindfs valgrind)
# The demo's table maker and viewer.
JQ_PACKAGES_DEMO=(python3)
# The Windows build and its tests under wine; the Windows packages: a zip
# (Info-ZIP's zip and unzip) and an installer made by wixl, its clock set
# by faketime and its package code by msitools, which also reads it back.
JQ_PACKAGES_WINDOWS=(g++-mingw-w64-x86-64 wine64 googletest groff-base tzdata zip unzip wixl msitools faketime)
# The SMB tests: a private Samba server on loopback (started and stopped by
# the tests themselves, never as the system's service) and SMB clients
# playing the other workstations (run by Debian's /usr/bin/python3).
JQ_PACKAGES_SMB=(samba python3-impacket)
# The packages (scripts/package): Depends computed by dpkg-shlibdeps and
# the distribution's hardening flags (dpkg-dev), the manual page rendered
# as text for the Windows zip and installer, the zip and the installer
# made as for the Windows tests above (the guide's systemd units are
# checked where systemd-analyze is there, and skipped otherwise).
JQ_PACKAGES_PACKAGE=("${JQ_PACKAGES_PROGRAM[@]}" g++-mingw-w64-x86-64 dpkg-dev groff-base zip wixl msitools faketime)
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
#
# The refusing policy must not outlive the install: left behind (an install
# interrupted by Ctrl+C, a closed terminal, a kill), it would refuse every
# service start on the machine from then on. So the install runs in a
# subshell whose traps remove it on every way out, a signal included, and
# then end the subshell by that same signal, so that the caller ends as it
# would have. The traps are the subshell's own: the callers' traps (the
# scripts' EXIT traps) stay as they were. JQ_SERVICE_POLICY names another
# file for the script's own test.
without_service_starts() {
  local policy="${JQ_SERVICE_POLICY:-/usr/sbin/policy-rc.d}"
  if [ -e "$policy" ]; then
    "$@"
    return
  fi
  local sudo=""
  [ -w "$(dirname "$policy")" ] || sudo="sudo"
  (
    trap '$sudo rm -f "$policy"' EXIT
    for signal in INT TERM HUP; do
      # shellcheck disable=SC2064 # the signal's name goes in now, the rest later
      trap "\$sudo rm -f \"\$policy\"; trap - $signal EXIT; kill -$signal \$BASHPID" "$signal"
    done
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
    "$@"
  )
}

# Parallel jobs for builds and test runs: at most two, the machines being
# 2-core ones shared by several builds. This is the machine's policy, so
# it lives here and not in the shared presets.
JQ_JOBS="${JQ_JOBS:-2}"

# configure_and_build PRESET [TARGET...]: configures the build of that
# preset (CMakePresets.json, the one place that names the builds, their
# folders and options) and builds the targets named, or everything.
configure_and_build() {
  local preset="$1"
  shift
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$JQ_JOBS" "${targets[@]}"
}
