#!/usr/bin/env bash
# The PDF documents kept in the tree, read by pdftotext (an independent
# reader) before the PDF reader's tests take them for what they say: each
# holds the report's fingerprint lines and its MD5Check line, in order.
#
#   pdf_fixtures_test.sh FOLDER
#
# Skipped, saying why, when pdftotext (poppler-utils) is not installed.
source "$(dirname "${BASH_SOURCE[0]}")/../harness.sh"

folder=$1
command -v pdftotext >/dev/null || skip "pdftotext (poppler-utils) is not installed"

# The report's indented lines, without their indent.
mapfile -t wanted < <(grep '^    ' "$folder/report.txt" | sed 's/^ *//')

# Reads DOCUMENT with pdftotext's extra arguments and finds each wanted line
# as a whole line of its own (leading blanks aside), in order.
holds_report() {
  local document=$1
  shift
  local text line at=0 found
  text=$(pdftotext "$@" "$folder/$document" - | sed 's/^ *//')
  [[ ${#wanted[@]} -eq 6 ]] || fail "report.txt has ${#wanted[@]} indented lines, not 6"
  mapfile -t lines <<<"$text"
  for line in "${wanted[@]}"; do
    found=
    while ((at < ${#lines[@]})); do
      if [[ ${lines[at]} == "$line" ]]; then
        found=1
        at=$((at + 1))
        break
      fi
      at=$((at + 1))
    done
    [[ -n $found ]] || fail "$document: no line \"$line\" in order"
  done
}

for document in pdf_libreoffice.pdf pdf_ghostscript.pdf pdf_ghostscript_embedded.pdf \
  pdf_rc4_40.pdf pdf_rc4_128.pdf pdf_aes_128.pdf pdf_aes_256.pdf pdf_object_streams.pdf; do
  check "$document" holds_report "$document"
done
check "pdf_user_password.pdf opens with its password" holds_report pdf_user_password.pdf -upw secret
check "pdf_user_password.pdf does not open without it" \
  bash -c '! pdftotext "$1" - 2>/dev/null' _ "$folder/pdf_user_password.pdf"
