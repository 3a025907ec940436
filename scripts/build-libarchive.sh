#!/usr/bin/env bash
# Builds the static libarchive that fingerprint-inspect links, from Debian's
# own libarchive source package, with only the compression libraries the tool
# reads through it, and keeps it in a cache outside the source tree, so that
# later builds reuse it at no cost.
#   scripts/build-libarchive.sh linux    for the Linux builds (CMake calls it
#                                        when it configures)
#   scripts/build-libarchive.sh mingw    for the Windows executable
# Prints the install prefix on standard output.
#
# Built in: the archive formats, and zlib (zip's deflate, gzip), bzip2 and xz.
# Left out: OpenSSL, nettle, libxml2, expat, lz4, zstd, ACLs and extended
# attributes. The tool reads none of what they serve (encrypted entries are
# named unread, xar and lz4 are not read, nothing is written to disk), and
# Debian's own libarchive would link nettle and libacl, both under the LGPL,
# into the static programs.
#
# Linux: with Debian's static zlib, bzip2 and liblzma, which the program then
# links beside it. Windows (Debian has no mingw-w64 libarchive, bzip2 or
# liblzma): bzip2 and liblzma cross-built here from Debian's bzip2 and
# xz-utils source packages into the same prefix, zlib from Debian's
# libz-mingw-w64-dev.
# Each prefix keeps the debian/copyright of every source it was built from in
# share/doc/PACKAGE/copyright: the notices of the downloads are made from it.
# The source is the version of the installed package when the archive still
# has it, otherwise the newest one it has. $cache/libarchive-TARGET always
# points at the build in use; that is the name CMake reads.
# HF_LIBARCHIVE_CACHE overrides the cache directory (default /var/cache/hostfingerprint).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

target=${1:-}
case $target in
  linux)
    platform=linux-$(uname -m)
    toolchain=
    zlib_root=/usr
    ;;
  mingw)
    platform=mingw64
    toolchain="$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-w64-x86_64.cmake"
    zlib_root=/usr/x86_64-w64-mingw32
    ;;
  *)
    echo "usage: scripts/build-libarchive.sh linux|mingw" >&2
    exit 2
    ;;
esac

cache=${HF_LIBARCHIVE_CACHE:-/var/cache/hostfingerprint}
current="$cache/libarchive-$platform"
# Raised when what is built in changes, so that a cached build of the old
# recipe is not taken for the new one.
recipe=2

prefix_for() { echo "$cache/libarchive-$platform-${1//[^A-Za-z0-9.+-]/_}-r$recipe"; }
is_built() {
  [[ -f "$1/lib/libarchive.a" && -f "$1/include/archive.h" && -f "$1/VERSION" &&
    -f "$1/lib/libarchive.a.source" && -f "$1/share/doc/libarchive/copyright" ]] || return 1
  [[ $target == linux ]] ||
    [[ -f "$1/lib/libbz2.a.source" && -f "$1/lib/liblzma.a.source" &&
      -f "$1/share/doc/bzip2/copyright" && -f "$1/share/doc/xz-utils/copyright" ]]
}
use() {
  ln -sfn "$(basename "$1")" "$current"
  echo "libarchive $(cat "$1/VERSION") for $platform ($2): $1" >&2
  echo "$1"
  exit 0
}

mkdir -p "$cache"
# One build at a time: CMake runs this when it configures, and two build
# trees may be configured at once.
exec 9>"$cache/.libarchive-$platform.lock"
flock 9

installed=$(dpkg-query -W -f='${Version}' libarchive13 2>/dev/null || true)
if [[ -n "$installed" ]] && is_built "$(prefix_for "$installed")"; then
  use "$(prefix_for "$installed")" cached
fi
if [[ -L "$current" ]] && is_built "$(readlink -f "$current")"; then
  use "$(readlink -f "$current")" cached
fi
for header in zlib.h bzlib.h lzma.h; do
  if [[ $target == linux && ! -f /usr/include/$header ]]; then
    echo "build-libarchive: no $header (install zlib1g-dev libbz2-dev liblzma-dev)" >&2
    exit 1
  fi
done
if [[ ! -f "$zlib_root/include/zlib.h" ]]; then
  echo "build-libarchive: no zlib for $platform (install libz-mingw-w64-dev)" >&2
  exit 1
fi

work=$(mktemp -d /var/tmp/hf-libarchive.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
stage="$work/stage"
mkdir -p "$stage/lib" "$stage/include"

#   unpack PACKAGE [VERSION]
# Downloads and unpacks Debian's source package PACKAGE into src-PACKAGE,
# keeps its debian/copyright in the stage, and prints its version.
# A library built from it gets LIBRARY.source beside it: "PACKAGE VERSION",
# what the notices of the programs name it by.
unpack() {
  local dsc
  dsc=$(download_debian_source "$1" "${2:-}") || {
    echo "build-libarchive: no $1 source package to build" >&2
    return 1
  }
  dpkg-source --no-check -x "$dsc" "src-$1" >/dev/null
  mkdir -p "$stage/share/doc/$1"
  cp "src-$1/debian/copyright" "$stage/share/doc/$1/copyright"
  sed -n 's/^Version: //p' "$dsc"
}

#   run LOG COMMAND...
# Runs COMMAND quietly; on failure shows the end of its log.
run() {
  local log=$1
  shift
  "$@" >"$work/$log" 2>&1 || { tail -n 40 "$work/$log" >&2; return 1; }
}

version=$(unpack libarchive "$installed")
prefix=$(prefix_for "$version")
if is_built "$prefix"; then
  use "$prefix" cached
fi

cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=Release)
if [[ -n $toolchain ]]; then
  cmake_args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
else
  # The static-pie programs need position-independent code in every library.
  cmake_args+=(-DCMAKE_POSITION_INDEPENDENT_CODE=ON)
fi

bzip2_args=(-DENABLE_BZip2=ON)
lzma_args=(-DENABLE_LZMA=ON)
if [[ $target == mingw ]]; then
  echo "build-libarchive: building bzip2 and liblzma for x86_64-w64-mingw32" >&2
  bzip2_version=$(unpack bzip2)
  # libbz2 is six C files and a header: no build system needed.
  (
    cd src-bzip2
    for source in blocksort huffman crctable randtable compress decompress bzlib; do
      x86_64-w64-mingw32-gcc -O2 -D_FILE_OFFSET_BITS=64 -c "$source.c" -o "$source.o"
    done
    x86_64-w64-mingw32-ar rcs "$stage/lib/libbz2.a" ./*.o
    echo "bzip2 $bzip2_version" >"$stage/lib/libbz2.a.source"
    cp bzlib.h "$stage/include/"
  ) >"$work/bzip2.log" 2>&1 || { tail -n 40 "$work/bzip2.log" >&2; exit 1; }
  xz_version=$(unpack xz-utils)
  # liblzma alone, static (xz 5.4's CMake builds the library and xz only).
  run xz-cmake.log cmake -S src-xz-utils -B build-xz "${cmake_args[@]}" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$work/xz"
  run xz-build.log cmake --build build-xz --target liblzma
  cp build-xz/liblzma.a "$stage/lib/"
  echo "xz-utils $xz_version" >"$stage/lib/liblzma.a.source"
  cp -r src-xz-utils/src/liblzma/api/lzma.h src-xz-utils/src/liblzma/api/lzma "$stage/include/"
  bzip2_args+=(-DBZIP2_LIBRARIES="$stage/lib/libbz2.a" -DBZIP2_INCLUDE_DIR="$stage/include")
  lzma_args+=(-DLIBLZMA_LIBRARY="$stage/lib/liblzma.a" -DLIBLZMA_INCLUDE_DIR="$stage/include"
    -DLIBLZMA_HAS_AUTO_DECODER=ON -DLIBLZMA_HAS_EASY_ENCODER=ON -DLIBLZMA_HAS_LZMA_PRESET=ON)
fi

echo "build-libarchive: building libarchive $version for $platform" >&2
# The static library alone (archive_static): no tools, no tests, no DLL.
run cmake.log cmake -S src-libarchive -B build "${cmake_args[@]}" \
  -DZLIB_LIBRARY="$zlib_root/lib/libz.a" -DZLIB_INCLUDE_DIR="$zlib_root/include" \
  -DENABLE_ZLIB=ON "${bzip2_args[@]}" "${lzma_args[@]}" -DENABLE_LZ4=OFF -DENABLE_ZSTD=OFF \
  -DENABLE_LZO=OFF -DENABLE_LIBB2=OFF -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF \
  -DENABLE_NETTLE=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF \
  -DENABLE_PCRE2POSIX=OFF -DENABLE_ICONV=OFF -DENABLE_ACL=OFF -DENABLE_XATTR=OFF \
  -DENABLE_CNG=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF \
  -DENABLE_COVERAGE=OFF -DENABLE_INSTALL=OFF
# Nothing that the options above left out may have been found anyway.
if grep -E '^(HAVE_LIB(CRYPTO|NETTLE|XML2|EXPAT|ACL|LZ4|ZSTD|B2)|HAVE_ICONV):INTERNAL=1' \
  build/CMakeCache.txt >&2; then
  echo "build-libarchive: a library that was left out is built in" >&2
  exit 1
fi
run build.log cmake --build build --target archive_static

# Named libarchive.a by its build on Linux, libarchive_static.a on Windows.
built=build/libarchive/libarchive.a
[[ -f $built ]] || built=build/libarchive/libarchive_static.a
if [[ ! -f $built ]]; then
  echo "build-libarchive: the build made no static libarchive" >&2
  exit 1
fi
cp "$built" "$stage/lib/libarchive.a"
echo "libarchive $version" >"$stage/lib/libarchive.a.source"
cp src-libarchive/libarchive/archive.h src-libarchive/libarchive/archive_entry.h "$stage/include/"
echo "$version" >"$stage/VERSION"

rm -rf "$prefix"
mv "$stage" "$prefix"
use "$prefix" built
