#!/usr/bin/env bash
# The notices generator refuses what would ship a library without its notice
# or against its licence, on link maps written here in GNU ld's form:
#   - a linked archive no package installed (and no .source names) stops it;
#   - a package the licence table does not list stops it;
#   - the C library's LGPL without a relink kit stops it;
#   - an archive listed on the link line but never used gets no notice;
#   - a cross-built library named by its .source gets its copyright file;
#   - the relink kit is one relocatable object without the C library, and
#     linking it again gives a program that runs as the original did.
# Usage: third_party_notices_test.sh GENERATOR TABLE
source "$(dirname "$0")/lib.sh"
require_tools python3 dpkg g++ readelf
generator=$(realpath "$1") table=$(realpath "$2")

work=$(mktemp -d)
at_exit 'rm -rf "$work"'
libc=$(g++ -print-file-name=libc.a)
libstdcxx=$(g++ -print-file-name=libstdc++.a)
[[ -f $libc && -f $libstdcxx ]] || skip "no static C or C++ library (libc6-dev, libstdc++-12-dev)"

# map FILE ARCHIVE...: a link map whose archives each gave a member, plus
# main.o loaded and every ARCHIVE on the link line.
map() {
  local file=$1 archive
  shift
  {
    echo "Archive member included to satisfy reference by file (symbol)"
    echo
    for archive in "$@"; do
      echo "$archive(member.o)"
      echo "                              main.o (symbol)"
    done
    echo
    echo "Memory Configuration"
    echo
    echo "Linker script and memory map"
    echo
    echo "LOAD $work/ours/main.o"
    for archive in "$@"; do
      echo "LOAD $archive"
    done
  } >"$file"
}
mkdir -p "$work/ours"
touch "$work/ours/main.o"

# run_generator MAP [OPTION...]: the generator's exit status; its messages in
# $work/err.
run_generator() {
  local map_file=$1
  shift
  python3 "$generator" --map "$map_file" --program prog --version 1 --table "$table" \
    --ours "$work/ours" --notices "$work/NOTICES" "$@" 2>"$work/err"
}

refuses() {
  local want=$1 status=0
  shift
  run_generator "$@" || status=$?
  [[ $status -ne 0 ]] || fail "the generator made notices: $(head -c 300 "$work/NOTICES")"
  grep -q -- "$want" "$work/err" || fail "no '$want' in: $(cat "$work/err")"
}

mkdir -p "$work/stray/lib"
echo '!<arch>' >"$work/stray/lib/libstray.a"
map "$work/stray.map" "$libstdcxx" "$work/stray/lib/libstray.a"
check "an archive of no package stops the build" refuses "no package is known for $work/stray/lib/libstray.a" "$work/stray.map"

# A package that dpkg knows but the table has no licence for: the table
# without the C++ library's row.
grep -v '^libstdc++-12-dev	' "$table" >"$work/table-without-libstdcxx"
unlisted_package() {
  local status=0
  map "$work/cxx.map" "$libstdcxx"
  python3 "$generator" --map "$work/cxx.map" --program prog --version 1 \
    --table "$work/table-without-libstdcxx" --ours "$work/ours" --notices "$work/NOTICES" \
    2>"$work/err" || status=$?
  [[ $status -ne 0 ]] || fail "made notices without a licence for libstdc++"
  grep -q "has no licence for it" "$work/err" || fail "$(cat "$work/err")"
}
check "a package without a licence in the table stops the build" unlisted_package

map "$work/libc.map" "$libstdcxx" "$libc"
check "the C library without a relink kit stops the build" refuses "only with a relink kit" "$work/libc.map"

unused_archive_and_cross_built() {
  mkdir -p "$work/prefix/lib" "$work/prefix/share/doc/zzlib"
  echo '!<arch>' >"$work/prefix/lib/libzz.a"
  echo "zzlib 9.9-1" >"$work/prefix/lib/libzz.a.source"
  echo "zzlib's licence text" >"$work/prefix/share/doc/zzlib/copyright"
  printf 'zzlib\tZlib\tstatic\n' | cat "$table" - >"$work/table-with-zz"
  map "$work/zz.map" "$libstdcxx" "$work/prefix/lib/libzz.a"
  # On the link line, but no member taken: not in the program.
  echo "LOAD $work/stray/lib/libstray.a" >>"$work/zz.map"
  python3 "$generator" --map "$work/zz.map" --program prog --version 1 \
    --table "$work/table-with-zz" --ours "$work/ours" --notices "$work/NOTICES" ||
    fail "no notices"
  grep -q "zzlib 9.9-1: Zlib" "$work/NOTICES" || fail "no zzlib notice"
  grep -q "zzlib's licence text" "$work/NOTICES" || fail "zzlib's copyright file not carried"
  grep -q "libstdc++-12-dev .*GPL-3+ with GCC-exception-3.1" "$work/NOTICES" ||
    fail "no libstdc++ notice"
  if grep -q stray "$work/NOTICES"; then fail "an unused archive is named"; fi
}
check "a cross-built library carries its copyright; an unused archive is not named" \
  unused_archive_and_cross_built

# A real static program, linked with a map, then its relink kit linked again.
relink_kit_relinks() {
  cat >"$work/hello.cpp" <<'EOF'
#include <iostream>
#include <string>
int main() { std::string s = "relinked"; std::cout << s << '\n'; }
EOF
  g++ -O1 -c -fPIE -o "$work/ours/hello.o" "$work/hello.cpp"
  (cd "$work/ours" && g++ -static-pie -o hello hello.o -Wl,-Map=hello.map) ||
    fail "cannot link a static-pie program here"
  # Run where the program was linked: the map names its objects from there.
  (cd "$work/ours" && python3 "$generator" --map hello.map --program hello --version 1 \
    --table "$table" --ours "$work/ours" --notices "$work/NOTICES" \
    --relink-kit "$work/hello.o" --compiler g++ --offer-contact "Example <a@example.com>") ||
    fail "no notices for a static program"
  grep -q "^libc6-dev .*LGPL-2.1+" "$work/NOTICES" || fail "the C library is not named"
  grep -q "Example <a@example.com>" "$work/NOTICES" || fail "no offer of the C library's source"
  [[ $(readelf -h "$work/hello.o" | sed -n 's/^ *Type: *//p') == REL* ]] ||
    fail "the kit is no relocatable object"
  # The C library is out of the kit: its symbols are undefined there, and
  # the C++ library is in.
  local symbols
  symbols=$(readelf -sW "$work/hello.o")
  grep -Eq ' UND (malloc|write)$' <<<"$symbols" || fail "the kit defines the C library"
  [[ -n $(awk '$8 == "_ZSt4cout" && $7 != "UND"' <<<"$symbols") ]] ||
    fail "the C++ library is missing from the kit"
  (cd "$work" && g++ -static-pie -o relinked hello.o) || fail "the kit does not link again"
  [[ $("$work/relinked") == relinked ]] || fail "the relinked program prints '$("$work/relinked")'"
}
check "a static program's relink kit holds all but the C library and links again" \
  relink_kit_relinks
