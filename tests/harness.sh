# How a shell test checks and reports; sourced by every shell test, not run.
#
#   check NAME COMMAND [ARG...]  one case: COMMAND runs in a subshell of its
#                                own, with errexit; status 0 counts NAME as
#                                passed, anything else as failed, and the test
#                                goes on
#   check --stop NAME COMMAND... the same for a case the rest of the test
#                                stands on: a failure ends the test
#   fail REASON...               a failure: inside a check it ends the case,
#                                anywhere else the test
#   skip REASON...               the test cannot run here (not root, a tool or
#                                a kernel feature missing): it ends, skipped
#   at_exit COMMAND              shell code run when the test, or the check it
#                                is called in, ends, however it ends
#
# A test with more to show about a failed case (what the program printed, say)
# defines show_failure; fail runs it after the reason. A check is a command of
# its own, never a condition (`if check`, `check ... || x`): bash would ignore
# errexit in the case, so check refuses that.
#
# Every test ends with one line "N passed, N failed", printed here on exit, and
# the exit status CTest reads: 1 when anything failed (a check, a fail, or a
# command that stopped the test), otherwise 77 when it was skipped (CTest's
# SKIP_RETURN_CODE), otherwise 0. Reasons go to standard error, so that a fail
# inside a command substitution is seen, not captured.

set -euo pipefail

hf_passed=0 hf_failed=0
# Set in a check's subshell: the case's name and how deep the subshell is.
hf_case="" hf_case_depth=""
hf_exit_commands=()
# The last command that failed, to name it when one stops the test.
hf_error=""
hf_failed_already=""

fail() {
  echo "FAILED: ${hf_case:+$hf_case: }$*" >&2
  if declare -F show_failure >/dev/null; then
    show_failure >&2 || true
  fi
  if [[ -z $hf_case ]]; then
    hf_failed=$((hf_failed + 1)) hf_failed_already=yes
  fi
  exit 1
}

skip() {
  echo "SKIPPED: $*" >&2
  exit 77
}

at_exit() {
  hf_exit_commands+=("$1")
}

check() {
  local stop=""
  if [[ $1 == --stop ]]; then
    stop=yes
    shift
  fi
  local name=$1 status=0 probe
  shift
  probe=$( (set -e; false; echo ignored); true)
  if [[ $probe == ignored ]]; then
    fail "check \"$name\" is called as a condition, where bash ignores errexit in the case"
  fi
  # errexit holds inside the subshell only if the subshell is not a condition:
  # in `( ... ) || x` bash would ignore it for every command in the case.
  set +e
  (
    hf_case=$name hf_case_depth=$BASH_SUBSHELL hf_exit_commands=()
    trap hf_run_exit_commands EXIT
    trap 'hf_case_error $? "${BASH_SOURCE[0]##*/} line $LINENO: $BASH_COMMAND" "$*"' ERR
    set -e
    "$@"
  )
  status=$?
  set -e
  hf_error=""
  case $status in
    0)
      hf_passed=$((hf_passed + 1))
      echo "passed: $name"
      ;;
    77) exit 77 ;; # skip in the case: the test is skipped
    *)
      hf_failed=$((hf_failed + 1))
      # Status 1: fail or a failed command has said why.
      ((status == 1)) || echo "FAILED: $name: ended with status $status" >&2
      if [[ -n $stop ]]; then
        hf_failed_already=yes
        exit 1
      fi
      ;;
  esac
}

#   hf_case_error STATUS WHERE COMMAND
# A command that failed in a check ends the case. Only the case's own shell
# says so: a command substitution inside it fails the command around it. WHERE
# names the file, line and command; when that is the check's own call of the
# case, COMMAND names it instead.
hf_case_error() {
  if [[ $BASH_SUBSHELL == "$hf_case_depth" ]]; then
    if (($1 == 77)); then
      exit 77 # a skip in a command substitution
    fi
    local where=$2
    if [[ $where == "harness.sh line "* ]]; then
      where=$3
    fi
    echo "FAILED: $hf_case: $where (status $1)" >&2
    if declare -F show_failure >/dev/null; then
      show_failure >&2 || true
    fi
    exit 1
  fi
}

hf_run_exit_commands() {
  local i
  for ((i = ${#hf_exit_commands[@]} - 1; i >= 0; i--)); do
    eval "${hf_exit_commands[i]}" || true
  done
}

hf_finish() {
  local status=$?
  trap - EXIT
  set +e
  hf_run_exit_commands
  if ((status != 0 && status != 77)) && [[ -z $hf_failed_already ]]; then
    echo "FAILED: the test stopped at ${hf_error:-an exit with status $status}" >&2
    hf_failed=$((hf_failed + 1))
  fi
  echo "$hf_passed passed, $hf_failed failed"
  if ((hf_failed > 0)); then
    exit 1
  elif ((status == 77)); then
    exit 77
  fi
  exit 0
}

set -o errtrace
trap 'hf_error="${BASH_SOURCE[0]##*/} line $LINENO: $BASH_COMMAND (status $?)"' ERR
trap hf_finish EXIT
