#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Quick when they
# are already present: apt is only asked for what is missing.
#   scripts/install-deps.sh           packages to build and run the Linux program
#   scripts/install-deps.sh --test    everything the test command needs as well
set -euo pipefail

packages=(cmake ninja-build g++ libssl-dev)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(
    googletest clang libclang-rt-14-dev     # unit tests, sanitizers, libFuzzer
    clang-format                            # the formatting check
    iproute2 util-linux strace ethtool      # namespaces; files opened; permanent addresses
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
    binutils-mingw-w64-x86-64 wine wine64   # the Windows executable and its tests
    dpkg-dev zip                            # OpenSSL source for the cross build, packaging
    lintian groff-base man-db               # checks of the Debian package and the man pages
    osslsigncode openssl python3            # signing the Windows executables; test certificates
  )
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$package")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  sudo=sudo
else
  sudo=
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
