#!/usr/bin/env bash
# Failures injected into the real executable's ioctl calls with strace, on the
# host's own network devices: each run either prints the report of the run
# without faults, or fails with the no-address error (one line, status 1,
# nothing on standard output). Never another fingerprint: a permanent address
# that could not be read once counted as none, and on a host with a card the
# program then counted the current addresses, random ifb devices included.
# Each run has its own mount namespace with a known machine-id and SMBIOS
# hidden, but the host's network namespace: a fresh one has no card.
source "$(dirname "$0")/lib.sh"

# --- Fixture: run inside the case's mount namespace --------------------------

#   inject FAULT
# The program runs under strace, which makes its ioctl calls fail as FAULT
# says (strace's inject=ioctl:FAULT, e.g. error=EIO:when=2 for the second).
inject() {
  local wrapper=$case_dir/faulted
  # LeakSanitizer cannot work under ptrace; the sanitizer build's other
  # checks stay on.
  printf '#!/bin/sh\nASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 exec strace -qq -o /dev/null -e trace=ioctl -e inject=ioctl:%s %q "$@"\n' \
    "$1" "$HF_EXE" >"$wrapper"
  chmod 0755 "$wrapper"
  HF_EXE=$wrapper
}

dispatch_inside "$@"

# --- Outside -----------------------------------------------------------------

require_namespaces
command -v strace >/dev/null ||
  skip "strace is not installed (scripts/install-deps.sh --test installs it)"
if ! error=$(strace -qq -o /dev/null -e trace=ioctl -e inject=ioctl:error=EPERM true 2>&1); then
  skip "strace cannot trace and inject failures here: $error"
fi

# The run without faults must succeed for the others to be compared with it.
expect_report() {
  [[ $(cat "$case_dir/status") == 0 && ! -s $case_dir/stderr ]] ||
    fail "the run without faults failed"
}

expect_unfaulted_or_error() {
  if [[ $(cat "$case_dir/status") == 0 ]]; then
    expect_same_report unfaulted
  else
    expect_error "$(message no-address)"
  fi
}

ids='machine_ids 0123456789abcdef0f1e2d3c4b5a6978 --absent;'
case_namespaces=(--mount)
cases=(
  "unfaulted       | $ids | expect_report"
  "eperm-on-every  | $ids inject error=EPERM | expect_unfaulted_or_error"
  "enotty-on-every | $ids inject error=ENOTTY | expect_unfaulted_or_error"
)
# A run without faults makes one call per interface: a fault on each in turn.
interfaces=$(ip -o link show | wc -l)
for ((call = 1; call <= interfaces; call++)); do
  cases+=(
    "eio-at-$call    | $ids inject error=EIO:when=$call | expect_unfaulted_or_error"
    "enodev-at-$call | $ids inject error=ENODEV:when=$call | expect_unfaulted_or_error"
  )
done
run_cases "$0" "${cases[@]}"
