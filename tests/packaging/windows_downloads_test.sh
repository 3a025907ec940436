#!/usr/bin/env bash
# The Windows downloads as people get them, made by cpack from this build tree
# and run under Wine from where they were unpacked:
#   - cpack makes the two zips and a SHA256SUMS that checks;
#   - hostfingerprint-<version>-win64.zip holds exactly hostfingerprint.exe and
#     README.txt; the program prints a report that decodes with the key;
#   - fingerprint-inspect-<version>-win64.zip holds exactly
#     fingerprint-inspect.exe and README.txt; the tool shows and compares
#     reports with CRLF line ends, with the key from --key-file given as a
#     Windows path and from FINGERPRINT_KEY, and shows what the Linux tool
#     shows.
#
# Set by CTest: HF_BUILD_DIR, HF_VERSION, HF_TEST_KEY (the tree's key, never the
# example key, which cpack refuses) and HF_NATIVE_BUILD_DIR (a Linux build with
# the same key, for its fingerprint-inspect). WINEPREFIX comes from the caller
# (scripts/package-test.sh), with its server running.
source "$(dirname "$0")/lib.sh"
export WINEDEBUG=-all
require_tools cpack wine
[[ -n ${WINEPREFIX:-} && -d $WINEPREFIX/drive_c ]] ||
  fail "WINEPREFIX ('${WINEPREFIX:-}') is not a Wine prefix; run through scripts/package-test.sh"
linux_inspect=$HF_NATIVE_BUILD_DIR/inspect/fingerprint-inspect
[[ -x $linux_inspect ]] ||
  skip "no fingerprint-inspect at '$linux_inspect' (scripts/package-test.sh builds it)"

# Files the Windows programs open by a C: path, in the prefix's drive C.
work_name=hf-packaging-$$
work=$WINEPREFIX/drive_c/$work_name
windows_work="C:\\$work_name"
mkdir -p "$work"
at_exit 'rm -rf "$work"'

# Runs a Windows program; a run that does not end fails instead of hanging.
run_wine() {
  timeout -k 5 120 wine "$@"
}

# --- cpack makes the two zips and their checksums, nothing else ----------------

licensee_zip=hostfingerprint-$HF_VERSION-win64.zip
vendor_zip=fingerprint-inspect-$HF_VERSION-win64.zip
check --stop "cpack makes $licensee_zip, $vendor_zip and SHA256SUMS, nothing else" \
  make_packages "$HF_BUILD_DIR" "$work/cpack.log" "$licensee_zip" "$vendor_zip" SHA256SUMS
check "SHA256SUMS lists both zips and checks" \
  expect_checksums "$HF_BUILD_DIR/package" "$licensee_zip" "$vendor_zip"

unpack() { # ZIP DIRECTORY EXPECTED_FILE...: unpacks ZIP, which must hold exactly those files
  local zip=$HF_BUILD_DIR/package/$1 dir=$work/$2
  shift 2
  expect_files "$(basename "$zip")" "$(cmake -E tar tf "$zip")" "$@"
  mkdir -p "$dir"
  (cd "$dir" && cmake -E tar xf "$zip")
}
check --stop "$licensee_zip holds hostfingerprint.exe, README.txt and the notices" \
  unpack "$licensee_zip" licensee hostfingerprint.exe README.txt THIRD-PARTY-NOTICES.txt
check --stop "$vendor_zip holds fingerprint-inspect.exe, README.txt and the notices" \
  unpack "$vendor_zip" vendor fingerprint-inspect.exe README.txt THIRD-PARTY-NOTICES.txt
check "the licensee's README tells of the double-click" grep -q "double-click" "$work/licensee/README.txt"
check "$licensee_zip's notices name every library linked into hostfingerprint.exe" \
  expect_notices "$HF_BUILD_DIR/notices/hostfingerprint/hostfingerprint.map" \
  "$work/licensee/THIRD-PARTY-NOTICES.txt" "$HF_BUILD_DIR"
check "$vendor_zip's notices name every library linked into fingerprint-inspect.exe" \
  expect_notices "$HF_BUILD_DIR/notices/fingerprint-inspect/fingerprint-inspect.map" \
  "$work/vendor/THIRD-PARTY-NOTICES.txt" "$HF_BUILD_DIR"
# The libraries the vendor's Windows tool reads archives with, cross-built
# here, are named with their copyright files.
cross_built_notices() {
  local library
  for library in "libarchive " "bzip2 " "xz-utils " "openssl " "libz-mingw-w64-dev "; do
    grep -q "^$library.*: " "$work/vendor/THIRD-PARTY-NOTICES.txt" || fail "no notice of $library"
  done
  grep -q $'\r$' "$work/vendor/THIRD-PARTY-NOTICES.txt" || fail "the notices have no CRLF line ends"
}
check "$vendor_zip's notices hold libarchive, bzip2, xz, OpenSSL and zlib" cross_built_notices

# --- The licensee's program -----------------------------------------------------

licensee_program() {
  local status=0
  (cd "$work/licensee" && run_wine hostfingerprint.exe </dev/null >"$work/report.txt" 2>"$work/err") ||
    status=$?
  ((status == 0)) || fail "the unpacked hostfingerprint.exe: status $status, $(cat "$work/err")"
  grep -q $'\r$' "$work/report.txt" || fail "the Windows report has no CRLF line ends"
  FINGERPRINT_KEY=$HF_TEST_KEY "$linux_inspect" show "$work/report.txt" >"$work/linux-show.txt" ||
    fail "the Linux tool cannot decode the Windows report"
}
check --stop "the unpacked hostfingerprint.exe prints a CRLF report the Linux tool decodes" \
  licensee_program

# --- The vendor's tool, on reports with CRLF line ends ------------------------------

inspect=$work/vendor/fingerprint-inspect.exe
printf '%s\r\n' "$HF_TEST_KEY" >"$work/vendor.key"
# As a mail reply delivers it: quoted, CRLF line ends kept.
sed 's/^/> /' "$work/report.txt" >"$work/mailed.txt"

# show, the key and the report named by Windows paths: what the Linux tool shows
# (but the report's name), and no warning about the key.
show_with_key_file() {
  local status=0
  run_wine "$inspect" --key-file "$windows_work\\vendor.key" show "$windows_work\\report.txt" \
    >"$work/show.txt" 2>"$work/err" || status=$?
  ((status == 0)) || fail "show with --key-file: status $status, $(cat "$work/err")"
  [[ ! -s $work/err ]] || fail "show with --key-file wrote: $(cat "$work/err")"
  diff <(tr -d '\r' <"$work/show.txt" | tail -n +2) <(tail -n +2 "$work/linux-show.txt") ||
    fail "fingerprint-inspect.exe shows the report differently from the Linux tool"
}
check "fingerprint-inspect.exe show, --key-file and report by Windows paths" show_with_key_file

# compare, the key from the environment: the report and its mailed copy are one machine.
compare_with_environment_key() {
  local status=0
  FINGERPRINT_KEY=$HF_TEST_KEY run_wine "$inspect" --json compare "$windows_work\\report.txt" \
    "$windows_work\\mailed.txt" >"$work/compare.json" 2>"$work/err" || status=$?
  ((status == 0)) ||
    fail "compare with FINGERPRINT_KEY: status $status, $(cat "$work/compare.json" "$work/err")"
  grep -q '"key_source":"environment"' "$work/compare.json" ||
    fail "compare did not take the key from FINGERPRINT_KEY: $(cat "$work/compare.json")"
  grep -q '"verdict":"same-machine"' "$work/compare.json" || fail "compare: $(cat "$work/compare.json")"
}
check "fingerprint-inspect.exe compare, the key from FINGERPRINT_KEY, a mailed copy" \
  compare_with_environment_key

# Archives attached to mails, written by GNU tar with gzip, bzip2 and xz and
# wrapped by Python's email (make_archive_mails.py): the Windows tool reads
# every one, as the Linux tool does.
reads_compressed_archives() {
  local name status
  mkdir -p "$work/archives"
  tr -d '\r' <"$work/report.txt" >"$work/report-lf.txt"
  python3 "$(dirname "$0")/../inspect/make_archive_mails.py" "$work/report-lf.txt" \
    "$work/archives" >/dev/null || fail "make_archive_mails.py failed"
  for name in tar_gz.eml tar_bz2.eml tar_xz.eml; do
    status=0
    FINGERPRINT_KEY=$HF_TEST_KEY run_wine "$inspect" --json match "$windows_work\\report.txt" \
      "$windows_work\\archives\\$name" >"$work/match.json" 2>"$work/err" || status=$?
    ((status == 0)) || fail "match in $name: status $status, $(cat "$work/match.json" "$work/err")"
    grep -q '"verified":true' "$work/match.json" || fail "match in $name: $(cat "$work/match.json")"
  done
}
check "fingerprint-inspect.exe finds the report in a .tar.gz, .tar.bz2 and .tar.xz attached" \
  reads_compressed_archives
