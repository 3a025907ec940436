#!/usr/bin/env bash
# Reads each office document of the fixtures with a reader that is not ours,
# and checks the report's fingerprint lines and its MD5Check line are in what
# it reads, in order, each a whole line (leading and trailing blanks aside):
# docx2txt, odt2txt, antiword and catdoc; for slides and spreadsheets, where
# Debian has no reader of their text, bsdtar takes the XML out of the zip
# and the text of its paragraphs or cells is taken a line each.
#
#   check_office_documents.sh [FOLDER]
source "$(dirname "${BASH_SOURCE[0]}")/../harness.sh"

folder=${1:-$(dirname "${BASH_SOURCE[0]}")/fixtures/documents}
for tool in docx2txt odt2txt antiword catdoc bsdtar; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/lib.sh: hf_test_packages)"
done

# The lines a reader must give: the fingerprint block and MD5Check.
mapfile -t wanted < <(sed -n -e 's/^[[:space:]]*//' -e '/^[A-Za-z0-9]\{8,16\}$/p' \
  -e '/^MD5Check: /p' "$folder/report.txt")
((${#wanted[@]} == 6)) || fail "report.txt: expected 5 fingerprint lines and MD5Check"

# Standard input holds the report's lines, in order, within its lines.
holds_report_within() {
  local text rest
  text=$(cat)
  rest=$text
  for line in "${wanted[@]}"; do
    [[ $rest == *"$line"* ]] || fail "'$line' is not read, or not in order"
    rest=${rest#*"$line"}
  done
}

# Standard input holds the report's lines, in order, each a line of its own.
holds_report() {
  local next=0 line
  while IFS= read -r line; do
    line=${line//$'\r'/}
    line=${line#"${line%%[![:space:]]*}"}
    line=${line%"${line##*[![:space:]]}"}
    if ((next < ${#wanted[@]})) && [[ $line == "${wanted[next]}" ]]; then
      next=$((next + 1))
    fi
  done
  ((next == ${#wanted[@]})) || fail "line '${wanted[next]}' is not read, or not in order"
}

# The text of the XML elements `element` of entry `entry`, one a line; an
# element `break`, if given, ends a line too.
xml_text() {
  local file=$1 entry=$2 element=$3 break=${4:-}
  bsdtar -xOf "$file" "$entry" | sed -e "s|</$element>|&\n|g" ${break:+-e "s|<$break */>|\n|g"} |
    sed -e 's/<[^>]*>//g' \
    -e 's/&amp;/\&/g' -e 's/&lt;/</g' -e 's/&gt;/>/g'
}

read_document() {
  local file=$1
  case $file in
    # docx2txt takes no w:br for a line's end: it must read the lines within
    # its own, and Word's XML hold them as lines.
    *.docx) docx2txt "$file" - | holds_report_within && xml_text "$file" word/document.xml w:p w:br ;;
    *.odt) odt2txt --width=-1 "$file" ;;
    *.doc) antiword -w 0 "$file" && catdoc "$file" >/dev/null ;;
    *.pptx) for slide in $(bsdtar -tf "$file" | grep -E '^ppt/slides/slide[0-9]+\.xml$' | sort -V); do
        xml_text "$file" "$slide" a:p
      done ;;
    *.xlsx) xml_text "$file" xl/sharedStrings.xml si ;;
    *.ods | *.odp) xml_text "$file" content.xml text:p ;;
    *) fail "no reader for $file" ;;
  esac
}

document_holds_report() {
  local text
  text=$(read_document "$1")
  holds_report <<<"$text"
}

shopt -s nullglob
documents=("$folder"/*.{docx,odt,doc,pptx,xlsx,ods,odp})
((${#documents[@]} > 0)) || fail "no documents in $folder"
for document in "${documents[@]}"; do
  name=${document##*/}
  if [[ $name == word8-* ]]; then
    # Word 8.0's own documents hold no report: both readers must read them.
    check "$name read by antiword and catdoc" read_document "$document"
    continue
  fi
  check "$name holds the report" document_holds_report "$document"
done
