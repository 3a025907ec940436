#!/usr/bin/env bash
# Builds a static libcrypto for the Windows executable from Debian's own
# OpenSSL source package (Debian ships no mingw-w64 OpenSSL) and keeps it in a
# cache outside the source tree, so that later builds reuse it at no cost.
#   scripts/build-openssl-mingw.sh    prints the install prefix on standard output
#
# The source is the version of the installed libssl-dev when the archive still
# has it, otherwise the newest one it has. $cache/openssl-mingw64 always points
# at the build in use; that is the name the CMake preset reads.
# The prefix keeps the source's debian/copyright in share/doc/openssl/copyright
# and names its source in lib/libcrypto.a.source ("openssl VERSION"): the
# notices of the Windows downloads are made from them.
# HF_OPENSSL_CACHE overrides the cache directory (default /var/cache/hostfingerprint).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

cache=${HF_OPENSSL_CACHE:-/var/cache/hostfingerprint}
current="$cache/openssl-mingw64"

prefix_for() { echo "$cache/openssl-mingw64-${1//[^A-Za-z0-9.+-]/_}"; }
is_built() {
  [[ -f "$1/lib/libcrypto.a" && -f "$1/include/openssl/md5.h" && -f "$1/lib/libcrypto.a.source" &&
    -f "$1/share/doc/openssl/copyright" ]]
}
use() {
  ln -sfn "$(basename "$1")" "$current"
  echo "OpenSSL $(cat "$1/VERSION") for mingw-w64 ($2): $1" >&2
  echo "$1"
  exit 0
}

installed=$(dpkg-query -W -f='${Version}' libssl-dev 2>/dev/null || true)
if [[ -n "$installed" ]] && is_built "$(prefix_for "$installed")"; then
  use "$(prefix_for "$installed")" cached
fi
if [[ -L "$current" ]] && is_built "$(readlink -f "$current")"; then
  use "$(readlink -f "$current")" cached
fi

mkdir -p "$cache"
work=$(mktemp -d /var/tmp/hf-openssl.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

dsc=$(download_debian_source openssl "$installed") || {
  echo "build-openssl-mingw: no source package to build" >&2
  exit 1
}
version=$(sed -n 's/^Version: //p' "$dsc")
prefix=$(prefix_for "$version")
if is_built "$prefix"; then
  use "$prefix" cached
fi
dpkg-source --no-check -x "$dsc" src >/dev/null
cd src

echo "build-openssl-mingw: building OpenSSL $version for x86_64-w64-mingw32" >&2
# no-asm: one MD5 over a few dozen bytes gains nothing from the assembler
# modules. The deprecated MD5_* interface stays (no "no-deprecated"): the
# check digest uses it.
./Configure mingw64 no-shared no-asm no-tests no-dso no-engine \
  --cross-compile-prefix=x86_64-w64-mingw32- --prefix="$prefix" --libdir=lib >/dev/null
make -j"$(nproc)" build_libs >/dev/null 2>"$work/make.log" || { tail -n 40 "$work/make.log" >&2; exit 1; }
make DESTDIR="$work/stage" install_dev >/dev/null 2>>"$work/make.log" || { tail -n 40 "$work/make.log" >&2; exit 1; }
echo "$version" >"$work/stage$prefix/VERSION"
echo "openssl $version" >"$work/stage$prefix/lib/libcrypto.a.source"
mkdir -p "$work/stage$prefix/share/doc/openssl"
cp debian/copyright "$work/stage$prefix/share/doc/openssl/copyright"

rm -rf "$prefix"
mv "$work/stage$prefix" "$prefix"
use "$prefix" built
