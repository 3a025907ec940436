#!/usr/bin/env bash
# Tests of the real hostfingerprint.exe under Wine, with real fixtures: mount
# and network namespaces that give the host a known machine-id and known
# adapters, and a Wine without WMI's locator.
#
#   exe_test.sh CASE
#
#   imports        the import table names only DLLs that come with Windows
#   wmi-uuid       the UUID in the fingerprint is the one Wine's WMI reports for
#                  a crafted machine-id; the check digest is the MD5 of the print
#   adapters       the addresses in the fingerprint are the adapters' MACs
#   loopback-only  a host with loopback only: the no-address error
#   wmi-failure    without WMI's locator: the WMI-failure error
#   write-failure  a report that cannot be written: an error line and status 1
#   consistency    the Linux executable and this one identify a host alike
#                  and print the same report
#   close-prompt   with a pipe, a file or the null device as standard input and
#                  output the program ends by itself, and no prompt is written
#   console        in a console of its own (a terminal, as Wine gives one) the
#                  program prompts after the report and waits for Enter, but
#                  not with its input or its output redirected
#
# Set by CTest: HF_EXE (hostfingerprint.exe), HF_OBJDUMP, WINEPREFIX, and from
# the native Linux build HF_LINUX_EXE (hostfingerprint) and HF_DECODE
# (hf_decode_report, which decodes a report with the build's key and knows the
# clear messages). Each case is one check of tests/harness.sh.
source "$(dirname "${BASH_SOURCE[0]}")/../harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
export LC_ALL=C WINEDEBUG=-all

# Runs the executable under Wine: standard output, standard error (carriage
# returns of Windows line ends removed) and exit status in out, err, status.
run_exe() {
  local out_file err_file
  out_file=$(mktemp) err_file=$(mktemp)
  status=0
  wine "$HF_EXE" >"$out_file" 2>"$err_file" || status=$?
  out=$(tr -d '\r' <"$out_file") err=$(tr -d '\r' <"$err_file")
  rm -f "$out_file" "$err_file"
}

require_wine() {
  command -v wine >/dev/null && command -v wineserver >/dev/null ||
    skip "Wine is not installed (scripts/install-deps.sh --test installs it)"
  # Never the user's own prefix: the build tree's, as the test run sets it.
  [[ -n ${WINEPREFIX:-} ]] || fail "WINEPREFIX is not set"
}

require_decoder() {
  [[ -x ${HF_DECODE:-} ]] ||
    skip "no hf_decode_report at '${HF_DECODE:-}': build the release preset first (scripts/windows-test.sh does)"
}

# The decoded plain text of a report, by the Linux build's test helper.
decode() {
  "$HF_DECODE" <<<"$1" || fail "cannot decode the report: $1"
}

# The fingerprint of a report: its indented lines up to the digest line.
fingerprint_of() {
  sed -n '/^    MD5Check: /q; s/^    //p' <<<"$1" | tr -d '\n'
}

# Splits a decoded plain text whose UUID has 32 characters into "uuid",
# "addresses" (sorted, one per line) and "cpu".
split_plain() {
  local plain=$1 middle
  uuid=${plain:0:32}
  cpu=${plain: -16}
  middle=${plain:32:${#plain}-48}
  addresses=$(fold -w 12 <<<"$middle" | sort)
}

expect_success() {
  [[ $status -eq 0 && -z $err ]] || fail "status $status, standard error: $err"
  [[ $(head -n 1 <<<"$out") == "The current host fingerprint is as follows:" ]] ||
    fail "not a report: $out"
}

expect_error() {
  local expected=$1
  [[ $status -eq 1 ]] || fail "status $status, expected 1"
  [[ -z $out ]] || fail "standard output is not empty: $out"
  [[ $err == "$expected" ]] || fail "standard error: '$err', expected '$expected'"
}

# --- Fixture: fresh mount and network namespaces ------------------------------

readonly MACHINE_ID=0123456789abcdef0f1e2d3c4b5a6978
readonly MACHINE_UUID=0123456789ABCDEF0F1E2D3C4B5A6978

# Re-runs this script for the case inside new mount and network namespaces.
enter_namespaces() {
  require_wine
  require_decoder
  [[ $(id -u) -eq 0 ]] || skip "needs root for mount and network namespaces"
  command -v unshare >/dev/null && command -v ip >/dev/null ||
    skip "needs unshare (util-linux) and ip (iproute2)"
  unshare --mount --net --propagation private true 2>/dev/null ||
    skip "cannot create mount and network namespaces here"
  [[ -e /etc/machine-id ]] || skip "the host has no /etc/machine-id to stand in for"
  exec unshare --mount --net --propagation private -- "$0" --inside "$1"
}

# Inside the namespaces: no SMBIOS, a crafted machine-id, a Wine server of our
# own, and only the loopback device so far.
prepare_host() {
  # A Wine server caches the adapters it saw, so these tests need one of their
  # own. Its socket lives in a directory under /tmp: Debian's Wine names it in
  # the prefix's "wineserver" file, upstream Wine uses /tmp/.wine-UID. An empty
  # tmpfs over that directory alone makes a new server start in here, which
  # sees the namespace's adapters, and leaves the build's server to the other
  # tests. The rest of /tmp stays visible: the build tree may be in it.
  local server_dirs=("/tmp/.wine-$(id -u)") server_dir
  if [[ -f $WINEPREFIX/wineserver ]]; then
    server_dirs+=("${TMPDIR:-/tmp}/$(<"$WINEPREFIX/wineserver")")
  fi
  for server_dir in "${server_dirs[@]}"; do
    if [[ -d $server_dir ]]; then mount -t tmpfs -o mode=0700 tmpfs "$server_dir"; fi
  done
  # sysfs as the new network namespace sees it, then without the firmware
  # tables, so that both programs fall back on the machine-id.
  mount -t sysfs sysfs /sys
  local hidden
  for hidden in /sys/firmware /sys/class/dmi; do
    if [[ -d $hidden ]]; then mount -t tmpfs -o mode=0755 tmpfs "$hidden"; fi
  done
  local fixture
  fixture=$(mktemp -d)
  echo "$MACHINE_ID" >"$fixture/machine-id"
  mount --bind "$fixture/machine-id" /etc/machine-id
  if [[ -e /var/lib/dbus/machine-id ]]; then
    mount --bind "$fixture/machine-id" /var/lib/dbus/machine-id
  elif [[ -d /var/lib/dbus ]]; then
    mount -t tmpfs tmpfs /var/lib/dbus
    cp "$fixture/machine-id" /var/lib/dbus/machine-id
  fi
  ip link set lo up
  start_wine_server --new || fail "cannot start a Wine server in the namespaces"
  at_exit stop_wine_server
}

add_link() {
  ip link add "$@" 2>/dev/null || skip "cannot add a link here (ip link add $*)"
}

# Three adapters with known MACs, plus one that repeats a MAC and stays down.
readonly EXPECTED_ADDRESSES=$'024846000001\n024846000002\n024846000003'
add_adapters() {
  add_link hfbr0 address 02:48:46:00:00:01 type bridge
  add_link hfveth0 address 02:48:46:00:00:02 type veth peer name hfveth1 \
    address 02:48:46:00:00:03
  add_link hfbr1 address 02:48:46:00:00:03 type bridge
  ip link set hfveth1 master hfbr0
  local link
  for link in hfbr0 hfveth0 hfveth1; do ip link set "$link" up; done
}

# --- Cases --------------------------------------------------------------------

case_imports() {
  local dlls unexpected
  dlls=$("$HF_OBJDUMP" -p "$HF_EXE" | sed -n 's/^[[:space:]]*DLL Name: //p')
  [[ -n $dlls ]] || fail "no import table read from $HF_EXE"
  # DLLs every Windows has; anything else (libstdc++-6, libgcc_s_seh-1,
  # libwinpthread-1, libcrypto-3-x64, ...) would have to be shipped beside it.
  unexpected=$(grep -v -i -x -E \
    'kernel32|advapi32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+|ntdll|user32|gdi32|shell32|ole32|oleaut32|rpcrt4|iphlpapi|ws2_32|crypt32|bcrypt|secur32' \
    <<<"$(sed 's/\.dll$//I' <<<"$dlls")" || true)
  echo "imports: $(tr '\n' ' ' <<<"$dlls")"
  [[ -z $unexpected ]] || fail "imports DLLs that do not come with Windows: $unexpected"
}

case_wmi_failure() {
  require_wine
  require_decoder
  WINEDLLOVERRIDES="wbemprox=" run_exe
  expect_error "$("$HF_DECODE" --message uuid-query-failed)"
}

case_write_failure() {
  require_wine
  [[ -w /dev/full ]] || skip "no /dev/full"
  local err_file
  err_file=$(mktemp)
  status=0
  wine "$HF_EXE" >/dev/full 2>"$err_file" || status=$?
  err=$(tr -d '\r' <"$err_file")
  rm -f "$err_file"
  [[ $status -eq 1 ]] || fail "status $status for a report that could not be written"
  [[ $err == "Cannot write the report to standard output." ]] || fail "standard error: $err"
}

# Runs of a program that waits for Enter are stopped after this many seconds,
# so that the wait fails the test instead of hanging the test run.
readonly WAIT_LIMIT=30
readonly PROMPT="Press Enter to close this window."

case_close_prompt() {
  require_wine
  local work stream
  work=$(mktemp -d)
  # A pipe whose writer stays open: reading it blocks, as a wait on a console
  # would, instead of meeting its end at once.
  mkfifo "$work/open-pipe"
  exec 3<>"$work/open-pipe"
  : >"$work/empty"
  for stream in pipe file null; do
    status=0
    case $stream in
      pipe) timeout -k 5 "$WAIT_LIMIT" wine "$HF_EXE" <"$work/open-pipe" 2>"$work/err" |
        cat >"$work/out" || status=$? ;;
      file) timeout -k 5 "$WAIT_LIMIT" wine "$HF_EXE" <"$work/empty" >"$work/out" 2>"$work/err" ||
        status=$? ;;
      null) timeout -k 5 "$WAIT_LIMIT" wine "$HF_EXE" </dev/null >/dev/null 2>"$work/err" ||
        status=$?
        : >"$work/out" ;;
    esac
    ((status != 124 && status != 137)) ||
      fail "$stream: still running after $WAIT_LIMIT seconds: it waited for Enter"
    # 0 with a report, or 1 with an error line on a host that lacks an
    # identifier: either way the run ended by itself.
    ((status == 0 || status == 1)) || fail "$stream: exit status $status"
    ! grep -q "$PROMPT" "$work/out" "$work/err" || fail "$stream: the prompt is in the output"
    if [[ $stream != null && $status -eq 0 ]]; then
      [[ $(head -n 1 "$work/out" | tr -d '\r') == "The current host fingerprint is as follows:" ]] ||
        fail "$stream: no report: $(cat "$work/out")"
    fi
    echo "$stream: ended by itself, status $status"
  done
  exec 3>&-
  rm -rf "$work"
}

case_console() {
  require_wine
  command -v script >/dev/null || skip "script (bsdutils) is not installed"
  local work pid tries redirect
  work=$(mktemp -d)
  mkfifo "$work/keys"
  exec 3<>"$work/keys"
  # script gives the program a terminal, which Wine makes a console of the
  # program's own, as Explorer's window is. With its input or its output
  # redirected away from that console, the program still must not wait.
  for redirect in "</dev/null" ">'$work/report.txt'"; do
    status=0
    timeout -k 5 "$WAIT_LIMIT" script -qec "wine '$HF_EXE' $redirect" /dev/null \
      <"$work/keys" >"$work/screen" 2>&1 || status=$?
    ((status != 124 && status != 137)) ||
      fail "on its own console with $redirect: still running after $WAIT_LIMIT seconds"
    ((status == 0 || status == 1)) || fail "on its own console with $redirect: exit status $status"
    ! grep -q "$PROMPT" "$work/screen" || fail "on its own console with $redirect: it prompted"
  done
  ! grep -q "$PROMPT" "$work/report.txt" || fail "the prompt is in the redirected report"
  # Input and output on the console: the prompt, and a wait for Enter.
  script -qec "wine '$HF_EXE'" /dev/null <"$work/keys" >"$work/screen" 2>&1 &
  pid=$!
  for ((tries = 0; tries < WAIT_LIMIT * 10; tries++)); do
    grep -q "$PROMPT" "$work/screen" || ! kill -0 "$pid" 2>/dev/null || { sleep 0.1; continue; }
    break
  done
  if ! grep -q "$PROMPT" "$work/screen"; then
    kill "$pid" 2>/dev/null || true
    fail "no prompt on the console: $(tr -cd '[:print:]\n' <"$work/screen" | tail -n 5)"
  fi
  # Ended by itself after the prompt, it would be gone by now.
  sleep 2
  kill -0 "$pid" 2>/dev/null || fail "the program ended without waiting for Enter"
  printf '\r' >&3
  for ((tries = 0; tries < WAIT_LIMIT * 10; tries++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    fail "Enter did not end the program"
  fi
  status=0
  wait "$pid" || status=$?
  ((status == 0)) || fail "exit status $status after Enter"
  exec 3>&-
  rm -rf "$work"
}

inside_wmi_uuid() {
  add_link hfveth0 address 02:48:46:00:00:02 type veth peer name hfveth1 \
    address 02:48:46:00:00:03
  run_exe
  expect_success
  local fingerprint digest plain
  fingerprint=$(fingerprint_of "$out")
  plain=$(decode "$out")
  split_plain "$plain"
  [[ $uuid == "$MACHINE_UUID" ]] || fail "UUID $uuid, expected $MACHINE_UUID"
  # CPUID runs natively under Wine.
  [[ $cpu == "$("$HF_DECODE" --cpu-signature)" ]] || fail "processor signature $cpu"
  digest=$(printf %s "$fingerprint" | md5sum | cut -d ' ' -f 1)
  grep -qx "    MD5Check: $digest" <<<"$out" || fail "check digest is not MD5 $digest: $out"
}

inside_adapters() {
  add_adapters
  run_exe
  expect_success
  local plain
  plain=$(decode "$out")
  split_plain "$plain"
  [[ $addresses == "$EXPECTED_ADDRESSES" ]] ||
    fail "addresses $(tr '\n' ' ' <<<"$addresses"), expected $(tr '\n' ' ' <<<"$EXPECTED_ADDRESSES")"
}

inside_loopback_only() {
  run_exe
  expect_error "$("$HF_DECODE" --message no-address)"
}

inside_consistency() {
  [[ -x ${HF_LINUX_EXE:-} ]] || skip "no Linux executable at '${HF_LINUX_EXE:-}' (build the release preset)"
  add_adapters
  run_exe
  expect_success
  local plain
  plain=$(decode "$out")
  split_plain "$plain"
  local windows_uuid=$uuid windows_addresses=$addresses windows_cpu=$cpu
  local linux_out
  linux_out=$("$HF_LINUX_EXE") || fail "the Linux executable failed"
  plain=$(decode "$linux_out")
  split_plain "$plain"
  [[ $uuid == "$windows_uuid" ]] || fail "UUID: Linux $uuid, Windows $windows_uuid"
  [[ $addresses == "$windows_addresses" ]] ||
    fail "addresses: Linux $(tr '\n' ' ' <<<"$addresses"), Windows $(tr '\n' ' ' <<<"$windows_addresses")"
  [[ $cpu == "$windows_cpu" ]] || fail "processor signature: Linux $cpu, Windows $windows_cpu"
  [[ $uuid == "$MACHINE_UUID" ]] || fail "both report UUID $uuid, not the machine-id's"
  # Both join the addresses in the same order: the reports are the same text
  # (line ends aside).
  [[ $linux_out == "$out" ]] || fail "the reports differ: Linux $linux_out, Windows $out"
}

if [[ ${1:-} == --inside ]]; then
  prepare_host
  check "$2" "inside_${2//-/_}"
  exit
fi

case ${1:-} in
  imports | wmi-failure | write-failure | close-prompt | console) check "$1" "case_${1//-/_}" ;;
  # The process becomes the namespaces' one, which checks the case.
  wmi-uuid | adapters | loopback-only | consistency) enter_namespaces "$1" ;;
  *)
    fail "usage: $0 imports|wmi-uuid|adapters|loopback-only|wmi-failure|write-failure|consistency|close-prompt|console"
    ;;
esac
