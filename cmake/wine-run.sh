#!/usr/bin/env bash
# Runs a Windows program of the build under Wine for CTest and GoogleTest's
# discovery, with the program's exit status.
#
# Now and then Wine exits within milliseconds, with a failure status and
# nothing on either stream, before the program has started: a GoogleTest
# program always writes before it runs a test, so that run tested nothing.
# Such a start is tried again, at most twice, and said on standard error; any
# run in which the program wrote something stands as it is. The streams are
# kept until the run ends so that an empty run can be told apart.
#   wine-run.sh PROGRAM [ARGUMENT...]
set -uo pipefail

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

for attempt in 1 2 3; do
  wine "$@" >"$work/out" 2>"$work/err"
  status=$?
  if ((status == 0)) || [[ -s $work/out || -s $work/err ]] || ((attempt == 3)); then
    break
  fi
  echo "wine-run: Wine exited with status $status before $1 wrote anything; starting it again" >&2
done
cat "$work/out"
cat "$work/err" >&2
exit "$status"
