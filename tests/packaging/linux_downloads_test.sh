#!/usr/bin/env bash
# The Linux downloads as people get them, made by cpack from this build tree,
# and what `cmake --install` puts where:
#   - cpack makes the two downloads and a SHA256SUMS that checks;
#   - the licensee's tarball holds exactly the program, README.txt and the man
#     page, in one folder; the unpacked program is static and runs;
#   - the vendor's Debian package has its control fields and files, passes
#     lintian without an error, and the tool unpacked from it decodes the
#     report the unpacked program printed;
#   - cmake --install: the programs in bin/, the man pages in share/man/man1.
# A 64-bit Arm tree (HF_PROCESSOR aarch64, the release-arm64 preset) makes the
# licensee's tarball alone, with an arm64 program that this host cannot run
# whole: the tests run it in a virtual arm64 machine (system.arm64_boot).
#
# Set by CTest: HF_BUILD_DIR, HF_VERSION, HF_PROCESSOR (x86_64 or aarch64),
# HF_MAINTAINER (the VENDOR_MAINTAINER setting) and HF_TEST_KEY (the tree's
# key; never the example key, which cpack refuses).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/../../scripts/lib.sh"
require_tools cpack dpkg-deb lintian readelf groff

work=$(mktemp -d)
at_exit 'rm -rf "$work"'

# --- cpack makes the downloads and their checksums, nothing else ---------------

processor=${HF_PROCESSOR:-x86_64}
top=hostfingerprint-$HF_VERSION-linux-$processor
tarball=$HF_BUILD_DIR/package/$top.tar.gz
downloads=("$(basename "$tarball")")
deb=
if [[ $processor == x86_64 ]]; then
  deb=$HF_BUILD_DIR/package/fingerprint-inspect_${HF_VERSION}_amd64.deb
  downloads+=("$(basename "$deb")")
fi
check --stop "cpack makes ${downloads[*]} and SHA256SUMS, nothing else" \
  make_packages "$HF_BUILD_DIR" "$work/cpack.log" "${downloads[@]}" SHA256SUMS
check "SHA256SUMS lists every download and checks" \
  expect_checksums "$HF_BUILD_DIR/package" "${downloads[@]}"

# --- The licensee's tarball ----------------------------------------------------

check --stop "the tarball holds the program, README.txt, the man page, the notices and the relink kit" \
  expect_files "the tarball" "$(tar tzf "$tarball")" \
  "$top/README.txt" "$top/hostfingerprint" "$top/hostfingerprint.1" \
  "$top/THIRD-PARTY-NOTICES.txt" "$top/relink/hostfingerprint.o" "$top/relink/relink.sh"
tar xzf "$tarball" -C "$work"
program=$work/$top/hostfingerprint
check "the tarball's notices name every library linked into hostfingerprint" \
  expect_notices "$HF_BUILD_DIR/notices/hostfingerprint/hostfingerprint.map" \
  "$work/$top/THIRD-PARTY-NOTICES.txt" "$HF_BUILD_DIR"
check --stop "the unpacked hostfingerprint is executable" test -x "$program"
# Runs on any x86-64 Linux: no program interpreter, no shared library.
unpacked_program_static() {
  local parts
  parts=$(dynamic_parts "$program")
  [[ -z $parts ]] || fail "the packaged hostfingerprint is not static: $parts"
}
check "the unpacked hostfingerprint is static" unpacked_program_static
# The program of the processor the tarball's name says.
unpacked_program_machine() {
  local machine
  machine=$(readelf --file-header "$program" | sed -n 's/^ *Machine: *//p')
  case $processor in
    x86_64) [[ $machine == *X86-64* ]] ;;
    aarch64) [[ $machine == AArch64 ]] ;;
  esac || fail "the tarball for $processor holds a program for '$machine'"
}
check "the unpacked hostfingerprint is for $processor" unpacked_program_machine

if [[ $processor != x86_64 ]]; then
  installs_program() {
    cmake --install "$HF_BUILD_DIR" --prefix "$work/prefix" >/dev/null
    expect_files "the installed prefix" "$(cd "$work/prefix" && find . -type f)" \
      ./bin/hostfingerprint ./share/man/man1/hostfingerprint.1
  }
  check "cmake --install puts the program in bin/, its man page in share/man/man1" \
    installs_program
  exit 0
fi

status=0
"$program" >"$work/report.txt" 2>"$work/error.txt" || status=$?
not_run=
if ((status != 0)) && [[ $(id -u) -ne 0 ]]; then
  # The firmware's tables are root's; as another user the program rightly stops.
  not_run="the unpacked hostfingerprint needs root to read the product UUID: $(cat "$work/error.txt")"
fi
prints_report() {
  ((status == 0)) || fail "the unpacked hostfingerprint failed: $(cat "$work/error.txt")"
  [[ $(head -n 1 "$work/report.txt") == "The current host fingerprint is as follows:" ]] ||
    fail "the unpacked hostfingerprint printed no report: $(cat "$work/report.txt")"
}
[[ -n $not_run ]] || check "the unpacked hostfingerprint prints a report" prints_report

# The C library's LGPL: whoever gets the program can link it again with
# another C library. Linked here with this machine's, it prints the report
# the shipped program printed.
relinked_program() {
  mkdir -p "$work/relinked"
  (cd "$work/relinked" && CXX=$relink_compiler sh "$work/$top/relink/relink.sh") \
    >"$work/relink.log" 2>&1 || fail "relink.sh: $(cat "$work/relink.log")"
  [[ -n $not_run || $processor != x86_64 ]] && return 0
  "$work/relinked/hostfingerprint" >"$work/relinked/report.txt" ||
    fail "the relinked hostfingerprint failed"
  cmp -s "$work/report.txt" "$work/relinked/report.txt" ||
    fail "the relinked hostfingerprint prints another report"
}
relink_compiler=g++
if [[ $processor == aarch64 ]]; then
  relink_compiler=aarch64-linux-gnu-g++
fi
check "the relink kit links again into a program that prints the same report" relinked_program

# --- The vendor's Debian package -----------------------------------------------

field() { dpkg-deb --field "$deb" "$1"; }
expect_field() { # NAME VALUE
  local value
  value=$(field "$1")
  [[ $value == "$2" ]] || fail "the package's $1 is '$value', expected '$2'"
}
control_fields() {
  expect_field Package fingerprint-inspect
  expect_field Version "$HF_VERSION"
  expect_field Architecture amd64
  expect_field Section utils
  expect_field Maintainer "$HF_MAINTAINER"
  local description
  description=$(field Description)
  [[ $(head -n 1 <<<"$description") == "check, decode and compare host fingerprint reports" &&
    $(wc -l <<<"$description") -gt 2 ]] || fail "the package's description: $description"
  dpkg-deb --info "$deb" >/dev/null || fail "dpkg-deb cannot read the package's control"
}
check "the Debian package's control fields" control_fields

check "the Debian package holds the tool, its man page, changelog, copyright and lintian overrides" \
  expect_files "the Debian package" "$(dpkg-deb --contents "$deb" | awk '{ print $6 }')" \
  ./usr/bin/fingerprint-inspect \
  ./usr/lib/fingerprint-inspect/relink/fingerprint-inspect.o \
  ./usr/lib/fingerprint-inspect/relink/relink.sh \
  ./usr/share/doc/fingerprint-inspect/changelog.gz \
  ./usr/share/doc/fingerprint-inspect/copyright \
  ./usr/share/lintian/overrides/fingerprint-inspect \
  ./usr/share/man/man1/fingerprint-inspect.1.gz

lintian_passes() {
  lintian --fail-on error --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian reports errors: $(grep -v 'running with root privileges' "$work/lintian.log")"
  grep -v 'running with root privileges' "$work/lintian.log" || true
}
check "lintian finds no error in the Debian package" lintian_passes

dpkg-deb -x "$deb" "$work/deb"
inspect=$work/deb/usr/bin/fingerprint-inspect
unpacked_tool() {
  [[ $("$inspect" --version) == "fingerprint-inspect $HF_VERSION" ]] ||
    fail "the unpacked fingerprint-inspect: $("$inspect" --version 2>&1)"
  local warnings
  warnings=$(gzip -dc "$work/deb/usr/share/man/man1/fingerprint-inspect.1.gz" | groff -man -ww -z 2>&1)
  [[ -z $warnings ]] || fail "the packaged man page: $warnings"
}
check "the unpacked fingerprint-inspect and its man page" unpacked_tool
# The copyright file, in Debian's format, names every library linked in, and
# the header-only ones compiled in.
deb_copyright() {
  local copyright=$work/deb/usr/share/doc/fingerprint-inspect/copyright
  head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not in Debian's format"
  grep -q '^License: proprietary and ' "$copyright" || fail "no licence of the program"
  local package
  for package in libssl-dev libarchive nlohmann-json3-dev libcli11-dev libc6-dev; do
    grep -q "^ $package [^ ]*: see License: " "$copyright" || fail "$package is not named"
  done
}
check "the Debian package's copyright names every library linked in" deb_copyright
check "the Debian package's notices name every library linked into fingerprint-inspect" \
  expect_notices "$HF_BUILD_DIR/notices/fingerprint-inspect/fingerprint-inspect.map" \
  "$work/deb/usr/share/doc/fingerprint-inspect/copyright" "$HF_BUILD_DIR"
relinked_tool() {
  mkdir -p "$work/relinked-tool"
  (cd "$work/relinked-tool" && sh "$work/deb/usr/lib/fingerprint-inspect/relink/relink.sh") \
    >"$work/relink-tool.log" 2>&1 || fail "relink.sh: $(cat "$work/relink-tool.log")"
  [[ $("$work/relinked-tool/fingerprint-inspect" --version) == "fingerprint-inspect $HF_VERSION" ]] ||
    fail "the relinked fingerprint-inspect does not run"
}
check "the Debian package's relink kit links again into a working fingerprint-inspect" relinked_tool
decodes_report() {
  local shown
  shown=$(FINGERPRINT_KEY=$HF_TEST_KEY "$inspect" show "$work/report.txt" 2>&1) ||
    fail "the packaged fingerprint-inspect cannot decode the packaged program's report: $shown"
  grep -q '^MD5Check  *matches' <<<"$shown" || fail "show: $shown"
}
[[ -n $not_run ]] ||
  check "the packaged fingerprint-inspect decodes the packaged program's report" decodes_report

# --- cmake --install -----------------------------------------------------------

installs() {
  cmake --install "$HF_BUILD_DIR" --prefix "$work/prefix" >/dev/null
  expect_files "the installed prefix" "$(cd "$work/prefix" && find . -type f)" \
    ./bin/fingerprint-inspect ./bin/hostfingerprint \
    ./share/man/man1/fingerprint-inspect.1 ./share/man/man1/hostfingerprint.1
}
check "cmake --install puts the programs in bin/, the man pages in share/man/man1" installs

[[ -z $not_run ]] || skip "$not_run"
