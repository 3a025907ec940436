#!/usr/bin/env bash
# The hand-written man pages: groff formats each without a single warning (-ww
# turns all of them on), man-db can read its NAME line for whatis and apropos,
# and it has the sections a reader looks for.
#
#   man_pages_test.sh PAGE...
#
source "$(dirname "$0")/lib.sh"
require_tools groff

readonly sections=(NAME SYNOPSIS DESCRIPTION "EXIT STATUS" FILES ENVIRONMENT EXAMPLES)
failed=0
problem() {
  echo "FAILED: $*"
  failed=1
}

for page in "$@"; do
  if ! warnings=$(groff -man -ww -z "$page" 2>&1); then
    problem "groff cannot format $page: $warnings"
  elif [[ -n $warnings ]]; then
    problem "groff warns about $page:"$'\n'"$warnings"
  fi
  for section in "${sections[@]}"; do
    grep -qE "^\.SH \"?$section\"?\$" "$page" || problem "$page has no $section section"
  done
  # "name \- summary", as whatis shows it.
  if command -v lexgrog >/dev/null; then
    name=$(basename "$page" .1)
    whatis=$(lexgrog "$page" 2>&1) || problem "lexgrog cannot read the NAME line of $page: $whatis"
    [[ $whatis == *"\"$name - "?* ]] || problem "$page: NAME line reads $whatis"
  fi
done
((failed == 0)) && echo "passed: $*"
exit "$failed"
