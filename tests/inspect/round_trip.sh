#!/usr/bin/env bash
# Round trip: hostfingerprint runs in a network namespace whose adapters have
# addresses the test chose, and fingerprint-inspect must read back exactly
# those addresses, the processor the kernel reports and a stable product UUID,
# from the report as printed and as a mail reply mangles it.
#
#   round_trip.sh HOSTFINGERPRINT FINGERPRINT_INSPECT
#
# HF_TEST_KEY holds the key both programs were built with. Exit status 77
# (skipped, with the reason) when no network namespace or test adapter can be
# made: that needs root and veth support in the kernel.
source "$(dirname "${BASH_SOURCE[0]}")/../harness.sh"

program=$1
inspect=$2

[[ $(id -u) -eq 0 ]] || skip "network namespaces need root"
command -v unshare >/dev/null || skip "unshare (util-linux) is not installed"
command -v ip >/dev/null || skip "ip (iproute2) is not installed"
unshare -n true 2>/dev/null || skip "cannot create a network namespace (unshare -n)"
[[ -n "${HF_TEST_KEY:-}" ]] || fail "HF_TEST_KEY is not set"

work=$(mktemp -d)
at_exit 'rm -rf "$work"'

# Three reports from one namespace: two adapters; two more added; then every
# address replaced. veth adapters come in pairs, and both ends count.
status=0
unshare -n bash -s "$program" "$work" <<'NAMESPACE' || status=$?
set -euo pipefail
program=$1
work=$2
add_pair() {
  ip link add "$1" address "$2" type veth peer name "$3" address "$4" 2>"$work/ip.err" || exit 77
}
add_pair hf0 02:11:22:33:44:55 hf1 52:54:00:ab:cd:ef
"$program" >"$work/first.txt"
add_pair hf2 0a:00:27:00:00:0c hf3 02:42:ac:11:00:02
"$program" >"$work/second.txt"
ip link del hf0
ip link del hf2
add_pair hf4 06:00:00:00:00:01 hf5 06:00:00:00:00:02
"$program" >"$work/third.txt"
NAMESPACE
if ((status == 77)); then
  skip "cannot add veth adapters in the namespace: $(cat "$work/ip.err")"
elif ((status != 0)); then
  fail "hostfingerprint failed in the namespace (exit status $status)"
fi

export FINGERPRINT_KEY=$HF_TEST_KEY

json_field() { # FIELD: the value of a string field of a JSON document on stdin
  grep -o "\"$1\":\"[^\"]*\"" | head -n 1 | cut -d'"' -f4
}
json_addresses() { # the addresses of a show document on stdin, sorted
  grep -o '"addresses":\[[^]]*\]' | grep -o '[0-9A-F:]\{17\}' | sort
}
json_number() { # FIELD
  grep -o "\"$1\":[0-9]*" | head -n 1 | cut -d: -f2
}

show_json() { # FILE [OPTIONS...]: fingerprint-inspect's JSON for a report
  local file=$1
  shift
  "$inspect" show --json "$@" "$file" || fail "show $file: exit status $?"
}

first=$(show_json "$work/first.txt")
second=$(show_json "$work/second.txt")
third=$(show_json "$work/third.txt")
uuid=$(json_field uuid <<<"$first")

# Addresses: exactly the ones the test gave, nothing of the host's.
expect_addresses() { # DOCUMENT ADDRESS...
  local document=$1
  shift
  local got expected
  got=$(json_addresses <<<"$document")
  expected=$(printf '%s\n' "$@" | sort)
  [[ "$got" == "$expected" ]] || fail "addresses: expected [${expected//$'\n'/ }], got [${got//$'\n'/ }]"
}
check "the first report's addresses" \
  expect_addresses "$first" 02:11:22:33:44:55 52:54:00:AB:CD:EF
check "the second report's addresses" \
  expect_addresses "$second" 02:11:22:33:44:55 52:54:00:AB:CD:EF 0A:00:27:00:00:0C 02:42:AC:11:00:02
check "the third report's addresses" \
  expect_addresses "$third" 06:00:00:00:00:01 06:00:00:00:00:02

digests_checked() {
  local document
  for document in "$first" "$second" "$third"; do
    [[ $(grep -o '"digest":{"status":"[a-z]*"' <<<"$document") == '"digest":{"status":"match"' ]] ||
      fail "the MD5Check was not verified: $document"
  done
}
check "the MD5Check of each report is verified" digests_checked

# Product UUID: well formed, the same in every run; on a machine without
# firmware tables it is the machine-id.
stable_uuid() {
  [[ "$uuid" =~ ^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$ ]] ||
    fail "product UUID '$uuid' is not 8-4-4-4-12 hexadecimal digits"
  [[ $(json_field uuid <<<"$second") == "$uuid" && $(json_field uuid <<<"$third") == "$uuid" ]] ||
    fail "the product UUID changed between runs"
  if [[ ! -e /sys/firmware/dmi/tables/DMI && ! -e /sys/class/dmi/id/product_uuid &&
    -r /etc/machine-id ]]; then
    local machine_id
    machine_id=$(tr -d '\n' </etc/machine-id)
    [[ "${uuid//-/}" == "${machine_id^^}" ]] ||
      fail "product UUID $uuid is not the machine-id $machine_id"
  fi
}
check "the product UUID" stable_uuid

# Processor: family, model and stepping as the kernel computes them.
cpuinfo_field() { # NAME: the first processor's value
  awk -F': *' -v name="$1" '$1 ~ "^" name "[[:space:]]*$" { print $2; exit }' /proc/cpuinfo
}
processor_as_kernel() {
  if [[ -n "$(cpuinfo_field 'cpu family')" ]]; then
    local field name expected got
    for field in family model stepping; do
      name=$field
      [[ $field == family ]] && name='cpu family'
      expected=$(cpuinfo_field "$name")
      got=$(json_number "$field" <<<"$first")
      [[ "$got" == "$expected" ]] || fail "CPU $field: /proc/cpuinfo says $expected, decoded $got"
    done
  fi
}
check "the processor as /proc/cpuinfo has it" processor_as_kernel

# The same report after a mail program: CRLF line ends, quoted twice.
mailed_alike() {
  sed -e 's/$/\r/' -e 's/^/> /' -e 's/^/>> /' "$work/first.txt" >"$work/mailed.txt"
  local mailed
  mailed=$(show_json "$work/mailed.txt")
  [[ $(json_field signature <<<"$mailed") == $(json_field signature <<<"$first") &&
    $(json_field uuid <<<"$mailed") == "$uuid" ]] || fail "the mailed report decodes differently"
  expect_addresses "$mailed" 02:11:22:33:44:55 52:54:00:AB:CD:EF
}
check "a mailed copy decodes alike" mailed_alike

# The key from a file, with the environment variable unset.
key_from_file() {
  printf '%s\n' "$HF_TEST_KEY" >"$work/key"
  (unset FINGERPRINT_KEY && "$inspect" show --key-file "$work/key" "$work/first.txt" >/dev/null) ||
    fail "show with --key-file failed"
}
check "the key from --key-file" key_from_file

# Compare: adapters added or removed keep the machine; all replaced do not.
expect_compare() { # A B STATUS VERDICT
  local output status=0
  output=$("$inspect" compare "$work/$1" "$work/$2") || status=$?
  [[ $status -eq $3 ]] || fail "compare $1 $2: exit status $status, expected $3"
  [[ "$(head -n 1 <<<"$output")" == "$4"* ]] || fail "compare $1 $2: verdict '$(head -n 1 <<<"$output")'"
}
check "compare: adapters added" expect_compare first.txt second.txt 0 "Same machine"
check "compare: adapters removed" expect_compare second.txt first.txt 0 "Same machine"
check "compare: every adapter replaced" \
  expect_compare first.txt third.txt 1 "Different machines: no adapter address is in common."

# Bad input: one character of the fingerprint changed; the wrong key.
mistyped_refused() {
  awk 'NR == 3 { $0 = "    " (substr($1, 1, 1) == "Q" ? "R" : "Q") substr($1, 2) } { print }' \
    "$work/first.txt" >"$work/mistyped.txt"
  local status=0
  "$inspect" show "$work/mistyped.txt" >/dev/null 2>"$work/err" || status=$?
  if [[ $status -ne 2 ]] || ! grep -q "mistyped.txt:9: the MD5Check does not match" "$work/err"; then
    fail "a mistyped report: exit status $status, $(cat "$work/err")"
  fi
}
check "a mistyped report is refused" mistyped_refused
wrong_key_refused() {
  local status=0
  FINGERPRINT_KEY=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB "$inspect" show "$work/first.txt" \
    >/dev/null 2>"$work/err" || status=$?
  if [[ $status -ne 2 ]] || ! grep -q "key is probably not the one" "$work/err"; then
    fail "the wrong key: exit status $status, $(cat "$work/err")"
  fi
}
check "the wrong key is named as the likely fault" wrong_key_refused

echo "round trip: $uuid, $(json_field signature <<<"$first"), 2/4/2 addresses"
