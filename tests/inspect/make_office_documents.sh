#!/usr/bin/env bash
# Writes the office documents of tests/inspect/fixtures/documents/ anew: a
# licence request form with the report typed in it, as real writers save it.
# LibreOffice (headless) converts a form written as HTML into .docx, .odt and
# .doc, a table of the report's lines (CSV) into .xlsx and .ods, and slides
# into .odp; pandoc writes the form again as .docx and .odt, and the slides
# as .pptx, as a second writer. The Word 97 documents Microsoft Word 8.0
# saved come from the TNEF sample missing-filenames.tnef in the test data of
# Debian's libytnef source package (apt-get source --download-only libytnef),
# whose attachments the tnef program extracts; only those .doc files are kept.
#
#   make_office_documents.sh
#
# The documents are kept in the tree: the tests read them, and
# check_office_documents.sh reads each with an independent reader first.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/lib.sh"
install_packages "${hf_fixture_writer_packages[@]}" dpkg-dev tnef

out=$here/fixtures/documents
report=$out/report.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# LibreOffice keeps its profile apart, so a desktop session's is not touched.
export HOME=$work/home
mkdir -p "$HOME"

html_escape() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g'; }

# The form: a table of the licensee's details, then the report, a paragraph a
# line, as it is pasted into a word processor.
{
  echo '<!DOCTYPE html><html><head><meta charset="utf-8"><title>Licence request</title></head><body>'
  echo '<h1>Licence request</h1>'
  echo '<table border="1"><tr><td>Company</td><td>Example &amp; Co. GmbH</td></tr>'
  echo '<tr><td>Contact</td><td>Jürgen Müller</td></tr></table>'
  echo '<p>Please paste the report below.</p>'
  # HTML folds the indent away; the pandoc documents below keep it.
  html_escape <"$report" | sed -e '/^[[:space:]]*$/d' -e 's|^[[:space:]]*\(.*\)$|<p>\1</p>|' 
  echo '</body></html>'
} >"$work/licence-request.html"

# The same form in markdown, for pandoc: the report as a block of code keeps
# its lines and their indent.
{
  echo '# Licence request'
  echo
  echo '| Company | Contact |'
  echo '|---|---|'
  echo '| Example & Co. GmbH | Jürgen Müller |'
  echo
  echo 'Please paste the report below.'
  echo
  echo '```'
  cat "$report"
  echo '```'
} >"$work/licence-request.md"

# The slides: a title slide and one with the report, a line a paragraph.
{
  echo '# Licence request'
  echo
  echo 'Example & Co. GmbH'
  echo
  echo '# The report'
  echo
  grep -v '^[[:space:]]*$' "$report" | sed -e 's/^[[:space:]]*//' -e 's/^/- /'
} >"$work/licence-slides.md"

# The spreadsheet: the report's lines in the first column, the line numbers in
# the second.
n=0
while IFS= read -r line; do
  n=$((n + 1))
  printf '"%s",%d\n' "${line//\"/\"\"}" "$n"
done <"$report" >"$work/licence-sheet.csv"

soffice=(soffice --headless --norestore)
"${soffice[@]}" --convert-to docx:"MS Word 2007 XML" --outdir "$work/lo" "$work/licence-request.html"
"${soffice[@]}" --convert-to odt:writer8 --outdir "$work/lo" "$work/licence-request.html"
"${soffice[@]}" --convert-to doc:"MS Word 97" --outdir "$work/lo" "$work/licence-request.html"
"${soffice[@]}" --infilter="CSV:44,34,76,1" --convert-to xlsx:"Calc MS Excel 2007 XML" \
  --outdir "$work/lo" "$work/licence-sheet.csv"
"${soffice[@]}" --infilter="CSV:44,34,76,1" --convert-to ods:calc8 --outdir "$work/lo" \
  "$work/licence-sheet.csv"
pandoc -o "$work/licence-slides.pptx" "$work/licence-slides.md"
"${soffice[@]}" --convert-to odp:impress8 --outdir "$work/lo" "$work/licence-slides.pptx"

install -m 644 "$work/lo/licence-request.docx" "$out/licence-request-lo.docx"
install -m 644 "$work/lo/licence-request.odt" "$out/licence-request-lo.odt"
install -m 644 "$work/lo/licence-request.doc" "$out/licence-request-lo.doc"
install -m 644 "$work/lo/licence-sheet.xlsx" "$out/licence-sheet-lo.xlsx"
install -m 644 "$work/lo/licence-sheet.ods" "$out/licence-sheet-lo.ods"
install -m 644 "$work/lo/licence-slides.odp" "$out/licence-slides-lo.odp"
install -m 644 "$work/licence-slides.pptx" "$out/licence-slides-pandoc.pptx"
pandoc -o "$out/licence-request-pandoc.docx" "$work/licence-request.md"
pandoc -o "$out/licence-request-pandoc.odt" "$work/licence-request.md"

# Word 8.0's own documents, from Debian's libytnef test data.
(cd "$work" && apt-get source --download-only libytnef >/dev/null)
tar -xzf "$work"/libytnef_*.orig.tar.gz -C "$work" --wildcards '*/test-data/missing-filenames.tnef'
mkdir -p "$work/tnef"
tnef -C "$work/tnef" -f "$work"/*/test-data/missing-filenames.tnef
install -m 644 "$work/tnef/TechlibNOV99.doc" "$out/word8-techlib-nov99.doc"
install -m 644 "$work/tnef/TechlibDEC99-JAN00.doc" "$out/word8-techlib-dec99-jan00.doc"

"$here/check_office_documents.sh" "$out"
