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

formats_cleanly() { # PAGE
  local warnings
  warnings=$(groff -man -ww -z "$1" 2>&1) || fail "groff cannot format $1: $warnings"
  [[ -z $warnings ]] || fail "groff warns about $1:"$'\n'"$warnings"
}

has_sections() { # PAGE
  local section missing=()
  for section in "${sections[@]}"; do
    grep -qE "^\.SH \"?$section\"?\$" "$1" || missing+=("$section")
  done
  ((${#missing[@]} == 0)) || fail "$1 lacks the sections$(printf ' "%s"' "${missing[@]}")"
}

# "name \- summary", as whatis shows it.
whatis_reads_name() { # PAGE
  local name whatis
  name=$(basename "$1" .1)
  whatis=$(lexgrog "$1" 2>&1) || fail "lexgrog cannot read the NAME line of $1: $whatis"
  [[ $whatis == *"\"$name - "?* ]] || fail "$1: NAME line reads $whatis"
}

for page in "$@"; do
  check "groff formats $(basename "$page") without a warning" formats_cleanly "$page"
  check "$(basename "$page") has the sections ${sections[*]}" has_sections "$page"
  if command -v lexgrog >/dev/null; then
    check "whatis reads the NAME line of $(basename "$page")" whatis_reads_name "$page"
  fi
done
