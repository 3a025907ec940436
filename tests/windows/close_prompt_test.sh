#!/usr/bin/env bash
# hostfingerprint.exe waits for Enter only in a console window of its own.
# Run by a script, with a pipe, a file or the null device as its standard
# input and output, it must end by itself, and the prompt must never appear
# in what it writes. A run that waits is stopped by a timeout and fails the
# test, rather than hanging the test run.
#
# Set by CTest: HF_EXE (hostfingerprint.exe) and WINEPREFIX.
# Exit status: 0 passed, 1 failed, 77 skipped (reason printed).
set -euo pipefail
export LC_ALL=C WINEDEBUG=-all

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*"
  exit 1
}

command -v wine >/dev/null || skip "Wine is not installed (scripts/install-deps.sh --test installs it)"
[[ -n ${WINEPREFIX:-} ]] || fail "WINEPREFIX is not set"
# A run takes well under a second with the server up; a wait lasts forever.
readonly limit=60

work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null || true; rm -rf "$work"' EXIT
# A pipe whose writer stays open: reading it blocks, as a waiting program
# would on a console, instead of meeting its end at once.
mkfifo "$work/open-pipe"
exec 3<>"$work/open-pipe"
: >"$work/empty"

# CASE: how standard input and output are connected, run under the timeout;
# sets status and leaves what the program wrote in out and err.
run_case() {
  status=0
  case $1 in
    pipe) timeout -k 5 "$limit" wine "$HF_EXE" <"$work/open-pipe" 2>"$work/err" |
      cat >"$work/out" || status=$? ;;
    file) timeout -k 5 "$limit" wine "$HF_EXE" <"$work/empty" >"$work/out" 2>"$work/err" ||
      status=$? ;;
    null) timeout -k 5 "$limit" wine "$HF_EXE" </dev/null >/dev/null 2>"$work/err" || status=$?
      : >"$work/out" ;;
  esac
}

for stream in pipe file null; do
  run_case "$stream"
  if ((status == 124 || status == 137)); then
    fail "$stream: still running after $limit seconds: it waited for Enter"
  fi
  # 0 with a report, or 1 with an error line if this host lacks an identifier:
  # either way the run ended by itself.
  ((status == 0 || status == 1)) || fail "$stream: exit status $status"
  if grep -q "Press Enter" "$work/out" "$work/err"; then
    fail "$stream: the prompt appeared in the program's output"
  fi
  if [[ $stream != null && $status -eq 0 ]]; then
    [[ $(head -n 1 "$work/out" | tr -d '\r') == "The current host fingerprint is as follows:" ]] ||
      fail "$stream: no report: $(cat "$work/out")"
  fi
  echo "$stream: ended by itself, status $status"
done
echo "passed"
