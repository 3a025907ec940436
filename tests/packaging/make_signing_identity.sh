#!/usr/bin/env bash
# Makes a throwaway code-signing identity for the tests of the signed Windows
# downloads: a CA of its own and two certificates it issued, valid for two
# days: one for code signing, in a PKCS#12 file with its key and the chain,
# encrypted with the password in SIGN_PASSWORD (read by openssl from the
# environment, never from an argument); and one for a time-stamp authority,
# with its key, for the tests' own RFC 3161 server (timestamp_server.py).
#
#   make_signing_identity.sh FOLDER
#
# writes FOLDER/ca.pem, FOLDER/signing.p12, FOLDER/tsa.pem and FOLDER/tsa.key.
# The CA's key exists only in a temporary folder, removed on exit: nobody can
# issue anything under this CA afterwards.
set -euo pipefail
export LC_ALL=C
folder=$1
[[ -n ${SIGN_PASSWORD:-} ]] || {
  echo "SIGN_PASSWORD is not set" >&2
  exit 2
}

keys=$(mktemp -d)
trap 'rm -rf "$keys"' EXIT
mkdir -p "$folder"

# Runs openssl with its chatter kept back unless it fails.
quietly() {
  "$@" 2>"$keys/log" || {
    cat "$keys/log" >&2
    exit 1
  }
}

quietly openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=hostfingerprint test CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
  -keyout "$keys/ca.key" -out "$folder/ca.pem"

# issue NAME SUBJECT KEY_FILE EXTENDED_KEY_USAGE: a certificate from the CA,
# written to $keys/NAME.pem.
issue() {
  local name=$1 subject=$2 key=$3 usage=$4
  quietly openssl req -new -newkey rsa:2048 -nodes -subj "$subject" -keyout "$key" \
    -out "$keys/$name.csr"
  cat >"$keys/$name.extensions" <<EOF
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = $usage
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
EOF
  quietly openssl x509 -req -in "$keys/$name.csr" -CA "$folder/ca.pem" -CAkey "$keys/ca.key" \
    -set_serial "0x$(openssl rand -hex 16)" -days 2 -extfile "$keys/$name.extensions" \
    -out "$keys/$name.pem"
}

issue signing "/O=Example Vendor/CN=Example Vendor" "$keys/signing.key" codeSigning
quietly openssl pkcs12 -export -inkey "$keys/signing.key" -in "$keys/signing.pem" \
  -certfile "$folder/ca.pem" -passout env:SIGN_PASSWORD -out "$folder/signing.p12"

issue tsa "/CN=hostfingerprint test time-stamp authority" "$folder/tsa.key" \
  "critical, timeStamping"
cp "$keys/tsa.pem" "$folder/tsa.pem"
