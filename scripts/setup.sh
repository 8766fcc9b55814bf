# Sourced by the scripts: the Debian packages the build and the tests need,
# named in this one place, installed when missing.

# Building and the Linux tests.
JQ_PACKAGES_BUILD=(g++ cmake ninja-build libgtest-dev libgmock-dev tmux)
# The demo's table maker and viewer.
JQ_PACKAGES_DEMO=(python3)
# The Windows build and its tests under wine.
JQ_PACKAGES_WINDOWS=(g++-mingw-w64-x86-64 wine64 googletest)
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
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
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
