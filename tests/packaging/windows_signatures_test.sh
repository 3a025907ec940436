#!/usr/bin/env bash
# The signatures of the Windows downloads, made by cpack from this build tree
# with a throwaway certificate (SIGN_PKCS12, from make_signing_identity.sh):
#   - both executables in the zips carry a SHA-256 Authenticode signature that
#     verifies against the throwaway CA, with the program's name and the
#     licence site as description and URL; one byte changed, it fails;
#   - with a time-stamp server (SIGN_TIMESTAMP_URL, here a local one), the
#     signatures carry a time stamp that verifies;
#   - the signed hostfingerprint.exe runs under Wine and prints the report the
#     unsigned build prints; the signed fingerprint-inspect.exe runs;
#   - the password is on no command line of osslsigncode and openssl, and in
#     no file of the build tree;
#   - without SIGN_PASSWORD, or with a wrong one, cpack fails, names the
#     cause and makes no zip.
#
# Set by CTest: HF_BUILD_DIR, HF_VERSION, HF_LICENSE_SITE. From the caller
# (scripts/package-test.sh): SIGN_PASSWORD, HF_SIGN_IDENTITY (the folder
# make_signing_identity.sh wrote) and WINEPREFIX, with its server running.
# Exit status: 0 passed, 1 failed, 77 skipped (reason printed).
source "$(dirname "$0")/lib.sh"
export WINEDEBUG=-all
require_tools cpack wine osslsigncode openssl python3
[[ -n ${SIGN_PASSWORD:-} && -f ${HF_SIGN_IDENTITY:-}/ca.pem ]] ||
  skip "no SIGN_PASSWORD and throwaway identity (HF_SIGN_IDENTITY): run through scripts/package-test.sh"
[[ -n ${WINEPREFIX:-} && -d $WINEPREFIX/drive_c ]] ||
  fail "WINEPREFIX ('${WINEPREFIX:-}') is not a Wine prefix; run through scripts/package-test.sh"
ca=$HF_SIGN_IDENTITY/ca.pem

work=$(mktemp -d)
at_exit 'rm -rf "$work"'

licensee_zip=hostfingerprint-$HF_VERSION-win64.zip
vendor_zip=fingerprint-inspect-$HF_VERSION-win64.zip
check --stop "cpack signs and makes $licensee_zip, $vendor_zip and SHA256SUMS" \
  make_packages "$HF_BUILD_DIR" "$work/cpack.log" "$licensee_zip" "$vendor_zip" SHA256SUMS
for zip in "$licensee_zip" "$vendor_zip"; do
  (cd "$work" && cmake -E tar xf "$HF_BUILD_DIR/package/$zip")
done

# --- The signatures -------------------------------------------------------------

signatures_verify() {
for program in hostfingerprint fingerprint-inspect; do
  exe=$work/$program.exe
  osslsigncode verify -CAfile "$ca" -in "$exe" >"$work/verify.log" 2>&1 ||
    fail "$program.exe in the zip does not verify: $(cat "$work/verify.log")"
  for expected in "Message digest algorithm  : SHA256" "Text description: $program" \
    "URL description: $HF_LICENSE_SITE" "Signature verification: ok"; do
    grep -qF "$expected" "$work/verify.log" ||
      fail "the signature of $program.exe lacks '$expected': $(cat "$work/verify.log")"
  done

  # One byte of the code changed: the file no longer matches its signature.
  cp "$exe" "$work/changed.exe"
  offset=4096
  byte=$(od -An -tu1 -j "$offset" -N1 "$exe" | tr -d ' ')
  printf '%b' "\\0$(printf '%03o' $(((byte + 1) % 256)))" |
    dd of="$work/changed.exe" bs=1 seek="$offset" conv=notrunc status=none
  cmp -s "$exe" "$work/changed.exe" && fail "the byte at $offset of the copy did not change"
  if osslsigncode verify -CAfile "$ca" -in "$work/changed.exe" \
    >"$work/verify.log" 2>&1; then
    fail "$program.exe with one byte changed still verifies: $(cat "$work/verify.log")"
  fi
done
}
check "both executables verify against the CA, and a changed byte does not" signatures_verify

# --- Time-stamped ---------------------------------------------------------------

time_stamped() {
python3 "$(dirname "$0")/timestamp_server.py" "$HF_SIGN_IDENTITY" "$work/port" \
  </dev/null >"$work/server.log" 2>&1 &
local server=$!
at_exit "kill $server"
for _ in $(seq 50); do
  [[ ! -f $work/port ]] || break
  sleep 0.1
done
[[ -f $work/port ]] || fail "the time-stamp server did not start: $(cat "$work/server.log")"
# No proxy may come between osslsigncode and the local server.
no_proxy=127.0.0.1 NO_PROXY=127.0.0.1 cpack --config "$HF_BUILD_DIR/CPackConfig.cmake" -B "$work/stamped" \
  -D CPACK_HF_SIGN_TIMESTAMP_URL="http://127.0.0.1:$(cat "$work/port")/" >"$work/stamped.log" 2>&1 ||
  fail "cpack with a time-stamp server: $(cat "$work/stamped.log")"
mkdir "$work/stamped/unpacked"
for zip in "$licensee_zip" "$vendor_zip"; do
  (cd "$work/stamped/unpacked" && cmake -E tar xf "../$zip")
done
for program in hostfingerprint fingerprint-inspect; do
  osslsigncode verify -CAfile "$ca" -TSA-CAfile "$ca" -in "$work/stamped/unpacked/$program.exe" \
    >"$work/verify.log" 2>&1 || fail "time-stamped $program.exe: $(cat "$work/verify.log")"
  grep -q "Timestamp Server Signature verification: ok" "$work/verify.log" ||
    fail "$program.exe carries no valid time stamp: $(cat "$work/verify.log")"
done
}
check "signatures time-stamped by an RFC 3161 server verify" time_stamped

# --- The signed programs run ------------------------------------------------------

run_wine() {
  timeout -k 5 120 wine "$@" </dev/null
}
signed_programs_run() {
run_wine "$work/hostfingerprint.exe" >"$work/signed.txt" 2>"$work/err" ||
  fail "the signed hostfingerprint.exe: $(cat "$work/err")"
run_wine "$HF_BUILD_DIR/hostfingerprint.exe" >"$work/unsigned.txt" 2>"$work/err" ||
  fail "the unsigned hostfingerprint.exe: $(cat "$work/err")"
[[ -s $work/signed.txt ]] || fail "the signed hostfingerprint.exe printed nothing"
cmp -s "$work/signed.txt" "$work/unsigned.txt" ||
  fail "the signed and the unsigned hostfingerprint.exe print different reports:
$(diff "$work/unsigned.txt" "$work/signed.txt")"
version=$(run_wine "$work/fingerprint-inspect.exe" --version 2>&1 | tr -d '\r') ||
  fail "the signed fingerprint-inspect.exe: $version"
[[ $version == "fingerprint-inspect $HF_VERSION" ]] ||
  fail "the signed fingerprint-inspect.exe --version: $version"
}
check "the signed programs run under Wine and print what the unsigned ones do" signed_programs_run

# --- cpack without the password -------------------------------------------------

# Each run in a folder of its own, so that a failed one cannot disturb the
# package folder.
refused() { # NAME TEXT ENV...: cpack, run with env's ENV arguments, fails saying TEXT and makes no zip
  local name=$1 text=$2 status=0 said
  shift 2
  env "$@" cpack --config "$HF_BUILD_DIR/CPackConfig.cmake" -B "$work/$name" \
    >"$work/$name.log" 2>&1 || status=$?
  ((status != 0)) || fail "cpack ($name) succeeded: $(cat "$work/$name.log")"
  said=$(tr -s ' \n' '  ' <"$work/$name.log") # CMake wraps long messages
  [[ $said == *"$text"* ]] || fail "cpack ($name) did not say '$text': $said"
  # Not in the package folder, nor unsigned in cpack's staging folder.
  [[ -z $(find "$work/$name" -maxdepth 1 -name '*.zip') ]] || fail "cpack ($name) made zips"
  [[ -z $(find "$work/$name" -name '*.exe') ]] || fail "cpack ($name) left unsigned executables"
}
check "without SIGN_PASSWORD cpack fails and makes no zip" \
  refused no-password "the environment variable SIGN_PASSWORD is not" -u SIGN_PASSWORD
check "with a wrong SIGN_PASSWORD cpack fails and makes no zip" \
  refused wrong-password "is SIGN_PASSWORD its password?" SIGN_PASSWORD="not the password"

# --- The password: on no command line, in no file of the build tree --------------

# Stand-ins for osslsigncode and openssl note their command lines and run the
# real programs.
password_nowhere() {
mkdir "$work/bin"
for tool in osslsigncode openssl; do
  cat >"$work/bin/$tool" <<EOF
#!/bin/sh
printf '%s\n' "\$0 \$*" >>'$work/commands.log'
exec '$(command -v "$tool")' "\$@"
EOF
  chmod +x "$work/bin/$tool"
done
cpack --config "$HF_BUILD_DIR/CPackConfig.cmake" -B "$work/noted" \
  -D CPACK_HF_OSSLSIGNCODE="$work/bin/osslsigncode" -D CPACK_HF_OPENSSL="$work/bin/openssl" \
  >"$work/noted.log" 2>&1 || fail "cpack with the stand-ins: $(cat "$work/noted.log")"
grep -q '/osslsigncode sign ' "$work/commands.log" ||
  fail "cpack signed without osslsigncode's stand-in: $(cat "$work/commands.log" "$work/noted.log")"

# Also its longest run of letters and digits, which an escaped copy would keep.
core=$(grep -oE '[A-Za-z0-9]+' <<<"$SIGN_PASSWORD" | awk '{ print length, $0 }' | sort -rn |
  head -n 1 | cut -d ' ' -f 2)
((${#core} >= 12)) || core=$SIGN_PASSWORD
for text in "$SIGN_PASSWORD" "$core"; do
  # Named by program and command only: a failed test must not print it either.
  shown=$(grep -F -e "$text" "$work/commands.log" | cut -d ' ' -f 1-2 || true)
  [[ -z $shown ]] || fail "the password is on the command line of: $shown"
  found=$(grep -rlF -e "$text" "$HF_BUILD_DIR" || true)
  [[ -z $found ]] || fail "the password is written in: $found"
done
}
check "the password is on no command line and in no file of the build tree" password_nowhere
