#!/usr/bin/env bash
# fingerprint-inspect.exe under Wine with the names Outlook's users give their
# folders and files: German, Japanese and an emoji (a pair of surrogates in
# UTF-16), typed on the command line and found in a folder.
#
#   inspect_exe_test.sh CASE
#
#   unicode-names  group finds the files in a folder so named; show, compare
#                  and match open them by the names given on the command line;
#                  a pipe gets every name in UTF-8, in text and in JSON
#   standard-input a report piped in is read as the bytes it holds: saved in
#                  UTF-16 by PowerShell, with a 0x1A byte (the C runtime's
#                  end of a text-mode input) in a name above it
#   console        on a console (a terminal, as Wine gives one) the names show
#                  as letters, and group draws its progress there and clears
#                  it; with standard error redirected nothing of it is written
#
# Set by CTest: HF_EXE (hostfingerprint.exe, which writes the report the
# files hold), HF_INSPECT_EXE, HF_TEST_KEY (the build's key) and WINEPREFIX.
source "$(dirname "${BASH_SOURCE[0]}")/../harness.sh"
# Wine reads the command line, and writes a console's text to the terminal,
# in the locale's charset: UTF-8, as a Linux desktop has it.
export LC_ALL=C.UTF-8 WINEDEBUG=-all

command -v wine >/dev/null || skip "Wine is not installed (scripts/install-deps.sh --test installs it)"
[[ -n ${WINEPREFIX:-} ]] || fail "WINEPREFIX is not set"
[[ -n ${HF_TEST_KEY:-} ]] || fail "HF_TEST_KEY is not set"

work=$(mktemp -d)
at_exit 'rm -rf "$work"'
# Wine's drive Z: is the Linux root.
windows_path() {
  local path=${1//\//\\}
  echo "Z:$path"
}
inspect() {
  FINGERPRINT_KEY=$HF_TEST_KEY wine "$HF_INSPECT_EXE" "$@"
}

(cd "$work" && wine "$HF_EXE" </dev/null >report.txt 2>err) ||
  skip "hostfingerprint.exe prints no report here: $(cat "$work/err")"
names=("Lizenzanfrage Müller.txt" "報告.txt" "📧 Antwort.txt")
folder=$(windows_path "$work/Anträge")
mkdir "$work/Anträge"
for name in "${names[@]}"; do
  cp "$work/report.txt" "$work/Anträge/$name"
done

show_failure() {
  echo "standard output:"
  cat "$work/out" 2>/dev/null || true
  echo "standard error:"
  cat "$work/err" 2>/dev/null || true
}

case_unicode_names() {
  local name status=0
  inspect group "$folder" >"$work/out" 2>"$work/err" || status=$?
  ((status == 0)) || fail "group: status $status"
  grep -q $'\r$' "$work/out" || fail "group: no CRLF line ends"
  for name in "${names[@]}"; do
    grep -qF "$folder\\$name:" "$work/out" || fail "group does not name $folder\\$name"
  done
  grep -qF "3 files read, 3 reports decoded" "$work/err" || fail "group did not read the 3 files"

  for name in "${names[@]}"; do
    inspect show "$folder\\$name" >"$work/out" 2>"$work/err" || fail "show $name"
    [[ $(head -n 1 "$work/out" | tr -d '\r') == "Report         $folder\\$name" ]] ||
      fail "show names the file otherwise than $folder\\$name"
    inspect --json show "$folder\\$name" >"$work/out" 2>"$work/err" || fail "--json show $name"
    # In JSON a backslash is written twice; the name is UTF-8 text.
    grep -qF "\"source\":\"${folder//\\/\\\\}\\\\$name\"" "$work/out" ||
      fail "--json show: the source is not $folder\\$name"
    ! grep -q source_base64 "$work/out" || fail "--json show: a UTF-8 name has source_base64"
  done
  inspect compare "$folder\\${names[1]}" "$folder\\${names[2]}" >"$work/out" 2>"$work/err" ||
    fail "compare of the Japanese and the emoji name"
  inspect match "$folder\\${names[0]}" "$folder" >"$work/out" 2>"$work/err" ||
    fail "match of the German name in the folder"
  grep -qF "$folder\\${names[1]}:" "$work/out" || fail "match does not name ${names[1]}"
}

case_standard_input() {
  command -v iconv >/dev/null || skip "iconv is not installed"
  # "Ě" is 1A 01 in UTF-16LE.
  { printf '\xFF\xFE'; { printf 'From: Zden\xC4\x9Bk \xC4\x9Aern\xC3\xBD\r\n\r\n'; cat "$work/report.txt"; } |
    iconv -f UTF-8 -t UTF-16LE; } >"$work/utf16.txt"
  grep -qaP '\x1A\x01' "$work/utf16.txt" || fail "the fixture holds no 0x1A byte"
  inspect show - <"$work/utf16.txt" >"$work/out" 2>"$work/err" || fail "show - of a UTF-16 report"
  grep -q "^Product UUID" "$work/out" || fail "show - decoded no report"
}

case_console() {
  command -v script >/dev/null || skip "script (bsdutils) is not installed"
  local command screen
  # script gives the program a terminal, which Wine makes its console.
  command="FINGERPRINT_KEY=$HF_TEST_KEY wine '$HF_INSPECT_EXE'"
  script -qec "$command show '$folder\\${names[1]}'" /dev/null </dev/null >"$work/out" 2>&1 ||
    fail "show on the console"
  grep -qF "Report         $folder\\${names[1]}" "$work/out" ||
    fail "the console does not show the Japanese name as letters"

  script -qec "$command group '$folder'" /dev/null </dev/null >"$work/out" 2>&1 ||
    fail "group on the console"
  grep -qF " read (" "$work/out" || fail "group drew no progress on the console"
  # Wine's console writes each half of a surrogate pair to the terminal on
  # its own (its cmd shows an emoji as two U+FFFD too): the emoji's name is
  # checked through a pipe only.
  grep -qF "$folder\\${names[0]}:" "$work/out" || fail "the console does not show the German name"
  # What is left on the screen: each line from its last carriage return
  # before the line end; the progress must have been cleared.
  screen=$(sed 's/\r*$//; s/.*\r//' "$work/out")
  ! grep -qF " read (" <<<"$screen" || fail "the progress was left on the screen: $screen"

  script -qec "$command group '$folder' 2>'$work/err'" /dev/null </dev/null >"$work/out" 2>&1 ||
    fail "group on the console, standard error redirected"
  ! grep -qF " read (" "$work/out" "$work/err" || fail "progress drawn with standard error redirected"
  grep -qF "3 files read, 3 reports decoded" "$work/err" || fail "no summary in the redirected errors"
}

case ${1:-} in
  unicode-names | standard-input | console) check "$1" "case_${1//-/_}" ;;
  *) fail "usage: $0 unicode-names|standard-input|console" ;;
esac
