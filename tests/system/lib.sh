# Shared by the system tests; sourced, not run.
#
# Each case runs the real executable in fresh network and mount namespaces that
# hold exactly the adapters and product UUID sources the case sets up, so its
# fingerprint is known in advance. A test script lists its cases in a table of
#   "name | set-up | expectation"
# rows: the set-up is shell code run inside the namespaces, as root, before the
# program starts (the fixture functions below); the expectation is shell code
# run outside afterwards (the expect_* functions below). Each row is one check
# of tests/harness.sh.
#
# CTest passes: HF_EXE (the program), HF_DECODE (hf_decode_report) and
# HF_LICENSE_SITE (the build's LICENSE_SITE setting).

source "$(dirname "${BASH_SOURCE[0]}")/../harness.sh"

: "${HF_EXE:?HF_EXE must name the hostfingerprint executable}"
: "${HF_DECODE:?HF_DECODE must name hf_decode_report}"
: "${HF_LICENSE_SITE:?HF_LICENSE_SITE must hold the LICENSE_SITE build setting}"

#   require_namespaces [--nobody]
# Skips the test unless this is root and every fixture can be built here;
# --nobody: the cases also run the program as user nobody (65534).
require_namespaces() {
  [[ $(id -u) -eq 0 ]] ||
    skip "needs root: the cases create network devices and mount over /sys, /etc and /var/lib"
  local tool
  for tool in unshare ip setpriv mount; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (packages util-linux, iproute2)"
  done
  local error
  # Everything the fixtures use: tmpfs over /sys, veth, bridge, tun and tap.
  if ! error=$(unshare --mount --net --propagation private -- sh -c \
    'mount -t tmpfs hf-test /sys/class && mount -t tmpfs hf-test /sys/firmware &&
     ip link add hf0 type veth peer name hf1 && ip link add hf2 type bridge &&
     ip tuntap add mode tun name hf3 && ip tuntap add mode tap name hf4' 2>&1); then
    skip "cannot create namespaces with tmpfs over /sys and veth, bridge, tun and tap devices: $error"
  fi
  if [[ ${1:-} == --nobody ]] &&
    ! error=$(setpriv --reuid=65534 --regid=65534 --clear-groups true 2>&1); then
    skip "cannot run a program as user nobody (65534) here: $error"
  fi
}

# --- Fixture: run inside the case's namespaces -------------------------------

# SMBIOS is hidden for every case: /sys/firmware and /sys/class become empty,
# so neither /sys/firmware/dmi nor /sys/class/dmi exists until a case adds it.
hide_smbios() {
  mount -t tmpfs hf-test /sys/firmware
  mount -t tmpfs hf-test /sys/class
}

# Bytes from hexadecimal pairs; spaces between the pairs are ignored.
hex_bytes() {
  local hex="$*" escaped="" i
  hex=${hex// /}
  for ((i = 0; i < ${#hex}; i += 2)); do
    escaped+="\\x${hex:i:2}"
  done
  printf '%b' "$escaped"
}

# An SMBIOS structure table as the kernel exports it: BIOS Information (Type 0)
# with its strings, System Information (Type 1) and End-of-Table (Type 127).
#   smbios_structures UUID_HEX [TYPE1_LENGTH [CUT_AFTER_BYTES]]
# UUID_HEX is the 16 bytes of the UUID field in table order. TYPE1_LENGTH 08
# makes an SMBIOS 2.0 structure, which ends before the UUID field; "none"
# leaves Type 1 out. CUT_AFTER_BYTES truncates the table.
smbios_structures() {
  local uuid=$1 type1_length=${2:-1b} cut=${3:-}
  {
    # Type 0, length 0x12: vendor, version and date strings 1-3, segment,
    # ROM size, characteristics.
    hex_bytes 00 12 00 00 01 02 00 e0 03 0f 08 00 00 00 00 00 00 00
    printf '%s\0' "HF Test Firmware" "1.0" "01/01/2024" ""
    if [[ $type1_length != none ]]; then
      # Type 1: manufacturer and product strings 1-2, then from offset 8 the
      # UUID, wake-up type, SKU and family.
      hex_bytes 01 "$type1_length" 01 00 01 02 00 00
      if [[ $type1_length == 1b ]]; then
        hex_bytes "$uuid" 06 00 00
      fi
      printf '%s\0' "HF Test Maker" "HF Test Model" ""
    fi
    hex_bytes 7f 04 02 00 00 00
  } | if [[ -n $cut ]]; then head -c "$cut"; else cat; fi
}

# The firmware table, root-only as the kernel makes it.
smbios_table() {
  mkdir -p /sys/firmware/dmi/tables
  smbios_structures "$@" >/sys/firmware/dmi/tables/DMI
  chmod 0400 /sys/firmware/dmi/tables/DMI
}

# The kernel's product_uuid attribute, root-only as the kernel makes it.
dmi_product_uuid() {
  mkdir -p /sys/class/dmi/id
  printf '%s\n' "$1" >/sys/class/dmi/id/product_uuid
  chmod 0400 /sys/class/dmi/id/product_uuid
}

# Makes PATH hold exactly CONTENT in this mount namespace, or with CONTENT
# "--absent" makes it not exist. A regular file gets a copy bind-mounted over
# it; otherwise (missing, or a symbolic link such as the usual
# /var/lib/dbus/machine-id -> /etc/machine-id, which a bind mount would
# follow) an empty tmpfs goes over its directory, or over the nearest existing
# ancestor where that is missing. The host is never changed.
place_file() {
  local path=$1 content=$2
  if [[ $content == --absent ]]; then
    if [[ -e $path || -L $path ]]; then
      mount -t tmpfs hf-test "$(dirname "$path")"
    fi
    return
  fi
  if [[ -f $path && ! -L $path ]]; then
    local copy
    copy=$(mktemp -p "$case_dir" placed.XXXXXX)
    printf '%s' "$content" >"$copy"
    chmod 0444 "$copy"
    mount --bind "$copy" "$path"
    return
  fi
  local existing
  existing=$(dirname "$path")
  while [[ ! -d $existing ]]; do
    existing=$(dirname "$existing")
  done
  mount -t tmpfs hf-test "$existing"
  mkdir -p "$(dirname "$path")"
  printf '%s' "$content" >"$path"
  chmod 0444 "$path"
}

machine_ids() {
  place_file /etc/machine-id "$1"
  place_file /var/lib/dbus/machine-id "$2"
}

# Network devices of the case's namespace, with the addresses the case gives.
veth() {
  ip link add "$1" address "$2" type veth peer name "$3" address "$4"
}
bridge() {
  ip link add "$1" address "$2" type bridge
}
tap() {
  ip tuntap add mode tap name "$1"
  ip link set "$1" address "$2"
}
# A layer-3 tunnel device: it has no link-layer address at all.
tun() {
  ip tuntap add mode tun name "$1"
}
up() {
  ip link set "$1" up
}

# How the program is run: as root with standard output to a file unless the
# set-up says otherwise.
run_as=root
stdout_to="file"
as_nobody() { run_as=nobody; }
stdout_to_full_device() { stdout_to=full; }
stdout_to_closed_pipe() { stdout_to=closed-pipe; }

run_program() {
  local -a command=(env --default-signal=PIPE "$HF_EXE")
  if [[ $run_as == nobody ]]; then
    # A copy anyone may run: the build tree may not be open to others.
    install -m 0755 "$HF_EXE" "$work/bin/hostfingerprint-$case_name"
    command=(setpriv --reuid=65534 --regid=65534 --clear-groups
      env --default-signal=PIPE "$work/bin/hostfingerprint-$case_name")
  fi
  local status=0
  case $stdout_to in
    file) "${command[@]}" >"$case_dir/stdout" 2>"$case_dir/stderr" || status=$? ;;
    full) "${command[@]}" >/dev/full 2>"$case_dir/stderr" || status=$? ;;
    closed-pipe)
      # A pipe whose reader has already gone: every write fails with EPIPE, or
      # kills a writer that has not ignored SIGPIPE (status 141).
      local pipe
      exec {pipe}> >(:)
      # Returns once the reader has exited; when bash has already reaped it,
      # wait fails instead, and the reader has exited all the same.
      wait "$!" || true
      "${command[@]}" 1>&"$pipe" 2>"$case_dir/stderr" || status=$?
      exec {pipe}>&-
      ;;
  esac
  : >>"$case_dir/stdout"
  echo "$status" >"$case_dir/status"
}

# A test script's first call once what its cases use is defined: re-run by
# run_cases with --inside, the script runs that one case and exits there. That
# run is a fixture, not a test: it prints no closing line.
dispatch_inside() {
  if [[ ${1:-} == --inside ]]; then
    shift
    trap - EXIT
    run_inside "$@"
    exit
  fi
}

# Entry point inside the namespaces: hide SMBIOS, run the case's set-up, then
# the program.
run_inside() {
  case_name=$1 case_dir=$2
  set -o errtrace
  trap 'echo "failed: $BASH_COMMAND (line $LINENO, status $?)" >&2' ERR
  hide_smbios
  eval "$3"
  run_program
}

# --- Expectations: run outside, on the files the case left -------------------

# A failed case shows what it saw, after the reason.
show_failure() {
  [[ -n ${case_dir:-} ]] || return 0
  echo "  set-up: $(tr -s ' \n' ' ' <<<"$case_setup")"
  echo "  status: $(cat "$case_dir/status" 2>/dev/null || echo none)"
  local stream
  for stream in stdout stderr; do
    if [[ -f $case_dir/$stream ]]; then
      head -c 2000 "$case_dir/$stream" | sed "s/^/  $stream| /"
    fi
  done
}

# The exact report: heading, the fingerprint in lines of 16 characters, its
# MD5 digest (checked with md5sum, not with the program's own code), the
# closing line, each block followed by an empty line.
check_report_layout() {
  local fingerprint=$1 report=$case_dir/expected-report
  {
    printf 'The current host fingerprint is as follows:\n\n'
    local offset
    for ((offset = 0; offset < ${#fingerprint}; offset += 16)); do
      printf '    %s\n' "${fingerprint:offset:16}"
    done
    printf '\n    MD5Check: %s\n\n' "$(printf '%s' "$fingerprint" | md5sum | cut -d' ' -f1)"
    printf 'Please visit %s/doc/latest/en/html/installation/license.html' "$HF_LICENSE_SITE"
    printf ' to apply for and set up your license.\n\n'
  } >"$report"
  cmp -s "$report" "$case_dir/stdout" ||
    fail "the report differs from the expected layout:$(diff "$report" "$case_dir/stdout" | sed 's/^/\n  diff| /')"
}

#   expect_fingerprint UUID ADDRESS...
# The run succeeded and the decoded fingerprint is the UUID, the addresses
# (given in any order) joined in ascending byte order, and this processor's
# signature.
expect_fingerprint() {
  local uuid=$1
  shift
  [[ $(cat "$case_dir/status") == 0 ]] || fail "exit status is not 0"
  [[ ! -s $case_dir/stderr ]] || fail "standard error is not empty"
  local fingerprint
  fingerprint=$(sed -n '3,/^$/{/^    /s/^    //p}' "$case_dir/stdout" | tr -d '\n')
  check_report_layout "$fingerprint"

  local plain cpu
  plain=$("$HF_DECODE" <"$case_dir/stdout") || fail "hf_decode_report cannot read the report"
  cpu=$("$HF_DECODE" --cpu-signature)
  local addresses_length=$((${#plain} - ${#uuid} - 16))
  local got_uuid=${plain:0:${#uuid}}
  local got_addresses=${plain:${#uuid}:addresses_length}
  local got_cpu=${plain: -16}
  [[ $got_uuid == "$uuid" ]] || fail "decoded UUID $got_uuid, expected $uuid (plain text $plain)"
  [[ $got_cpu == "$cpu" ]] ||
    fail "decoded CPU signature $got_cpu, expected $cpu (plain text $plain)"
  local expected
  expected=$(printf '%s\n' "$@" | LC_ALL=C sort | tr -d '\n')
  [[ $got_addresses == "$expected" ]] ||
    fail "decoded addresses '$got_addresses', expected '$expected' (the set in byte order)"
}

#   expect_same_report CASE
# The run succeeded and printed exactly the report of the earlier case CASE.
expect_same_report() {
  local other=$work/$1
  [[ $(cat "$case_dir/status") == 0 && ! -s $case_dir/stderr ]] || fail "the run failed"
  cmp -s "$other/stdout" "$case_dir/stdout" ||
    fail "the report differs from the one of case $1:$(diff "$other/stdout" "$case_dir/stdout" | sed 's/^/\n  diff| /')"
}

#   expect_error MESSAGE
# The run failed: status 1, nothing on standard output, exactly MESSAGE as one
# line on standard error.
expect_error() {
  local message=$1
  [[ $(cat "$case_dir/status") == 1 ]] || fail "exit status is not 1"
  [[ ! -s $case_dir/stdout ]] || fail "standard output is not empty"
  [[ $(cat "$case_dir/stderr") == "$message" && $(wc -l <"$case_dir/stderr") == 1 ]] ||
    fail "standard error is not the one line: $message"
}

#   expect_error_mentioning TEXT...
# As expect_error, for a message that must contain each TEXT.
expect_error_mentioning() {
  [[ $(cat "$case_dir/status") == 1 ]] || fail "exit status is not 1"
  [[ ! -s $case_dir/stdout ]] || fail "standard output is not empty"
  [[ $(wc -l <"$case_dir/stderr") == 1 ]] || fail "standard error is not exactly one line"
  local text
  for text in "$@"; do
    grep -qF -- "$text" "$case_dir/stderr" || fail "the error line does not mention '$text'"
  done
}

message() {
  "$HF_DECODE" --message "$1"
}

# --- Driver ------------------------------------------------------------------

# The namespaces each case runs in: a test script that works on the host's own
# network devices leaves out --net.
case_namespaces=(--mount --net)

#   run_cases SCRIPT ROW...
# Checks each "name | set-up | expectation" row: its set-up and program run in
# namespaces of its own (SCRIPT re-run with --inside), then its expectation.
run_cases() {
  local script=$1
  shift
  work=$(mktemp -d "${TMPDIR:-/tmp}/hf-system.XXXXXX")
  # Cases run as nobody need to reach the copies of the program in bin/.
  chmod 0755 "$work"
  mkdir -m 0755 "$work/bin"
  at_exit 'rm -rf "$work"'
  export work

  local row expectation
  for row in "$@"; do
    IFS='|' read -r -d '' case_name case_setup expectation <<<"$row" || true
    case_name=$(xargs <<<"$case_name")
    case_dir=$work/$case_name
    mkdir "$case_dir"
    check "$case_name" run_case "$script" "$expectation"
  done
}

run_case() {
  local script=$1 expectation=$2
  unshare "${case_namespaces[@]}" --propagation private -- \
    bash "$script" --inside "$case_name" "$case_dir" "$case_setup" >"$case_dir/fixture.log" 2>&1 ||
    fail "the set-up failed: $(cat "$case_dir/fixture.log")"
  eval "$expectation"
}
