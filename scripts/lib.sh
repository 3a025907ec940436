# Shared by the scripts in this folder, and by the tests that check what they
# check; sourced, not run. It defines functions and lists only: it sets no
# shell option and changes no directory.

# --- Debian packages ---------------------------------------------------------

# What the build needs. nlohmann-json and CLI11 are header-only: the vendor
# tool's JSON documents and command line.
hf_build_packages=(cmake ninja-build g++ libssl-dev nlohmann-json3-dev libcli11-dev)
# What the tests need as well.
hf_test_packages=(
  googletest clang libclang-rt-14-dev     # unit tests, sanitizers, libFuzzer
  clang-format                            # the formatting check
  iproute2 util-linux strace ethtool      # namespaces; files opened; permanent addresses
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  binutils-mingw-w64-x86-64 wine wine64   # the Windows executable and its tests
  dpkg-dev zip                            # OpenSSL source for the cross build, packaging
  lintian groff-base man-db               # checks of the Debian package and the man pages
  osslsigncode openssl python3            # signing the Windows executables; test certificates;
                                          # mails written by Python's email and mailbox
  libemail-outlook-message-perl tnef      # msgconvert and tnef read the planted Outlook files first
)

#   install_packages PACKAGE...
# Installs those of the Debian packages given that are missing; asks apt for
# nothing when all are present.
install_packages() {
  local missing=() package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
      missing+=("$package")
    fi
  done
  if ((${#missing[@]} == 0)); then
    return
  fi
  local sudo=
  if [[ $(id -u) -ne 0 ]]; then
    sudo=sudo
  fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

#   install_deps [--test]
# The packages to build and run the Linux program; with --test, everything
# the test command needs as well.
install_deps() {
  local packages=("${hf_build_packages[@]}")
  if [[ ${1:-} == --test ]]; then
    packages+=("${hf_test_packages[@]}")
  fi
  install_packages "${packages[@]}"
}

# --- Wine --------------------------------------------------------------------

#   start_wine_server [--new]
# One Wine server for $WINEPREFIX that serves every Wine call until
# stop_wine_server, instead of one per call, and the prefix's background
# processes (services, devices) started by a Wine call of our own. Their
# streams must not be a caller's: a process that inherits the pipe a test
# reads keeps it from ending (a GoogleTest discovery then times out). A new
# prefix is created first: that takes seconds and prints to the console.
# A server already running for the prefix serves instead; with --new that is
# a failure, and nothing is started.
start_wine_server() {
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "creating the Wine prefix $WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
  fi
  if [[ ${1:-} == --new ]]; then
    wineserver -p </dev/null >/dev/null 2>&1 || return
  else
    wineserver -p </dev/null >/dev/null 2>&1 || true # already running: that one serves
  fi
  wineboot </dev/null >/dev/null 2>&1
}

# Ends the prefix's Wine server and waits until it is gone.
stop_wine_server() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

# --- Executables -------------------------------------------------------------

#   dynamic_parts BINARY
# What BINARY needs from the system it runs on, one item a line: its program
# interpreter and the shared libraries it names. Nothing for a fully static
# executable (plain static or static-pie), which runs as copied onto any
# x86-64 Linux. Fails when readelf (binutils) cannot read BINARY.
dynamic_parts() {
  local headers dynamic
  headers=$(readelf --program-headers --wide "$1") || return
  dynamic=$(readelf --dynamic --wide "$1") || return
  grep -E 'INTERP|interpreter' <<<"$headers" || true
  grep '(NEEDED)' <<<"$dynamic" || true
}
