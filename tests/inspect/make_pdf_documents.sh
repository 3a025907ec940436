#!/usr/bin/env bash
# Writes anew the PDF documents the PDF reader's tests read
# (tests/inspect/fixtures/documents/*.pdf), each holding the licence request
# report of report.txt as a licensee sends it: a form exported by
# LibreOffice, a PostScript page through Ghostscript, and qpdf's encrypted
# and restructured forms of the export. The tests read the documents kept in
# the tree; this runs only when they are to be written again, and
# pdf_fixtures_test.sh then reads each back with pdftotext.
#
#   make_pdf_documents.sh [FOLDER]   (default: the fixtures folder beside it)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/lib.sh"
install_packages "${hf_fixture_writer_packages[@]}"

out=${1:-$here/fixtures/documents}
report=$here/fixtures/documents/report.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

xml_escape() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g'; }

# A licence request form: a heading, two filled fields, then the report as
# the licensee pasted it, one paragraph a line (leading blanks kept as
# <text:s/>), in a fixed-width font.
{
  cat <<'HEAD'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles>
  <style:style style:name="Mono" style:family="paragraph">
   <style:text-properties style:font-name="Liberation Mono" fo:font-family="'Liberation Mono'" fo:font-size="10pt"/>
  </style:style>
  <style:style style:name="Head" style:family="paragraph">
   <style:text-properties fo:font-size="16pt" fo:font-weight="bold"/>
  </style:style>
 </office:automatic-styles>
 <office:body><office:text>
  <text:p text:style-name="Head">Licence request form</text:p>
  <text:p>Company: Exämple GmbH, Straße 5</text:p>
  <text:p>Contact: Zoë Ångström</text:p>
  <text:p/>
HEAD
  while IFS= read -r line; do
    lead=${line%%[! ]*}
    body=$(printf '%s' "${line#"$lead"}" | xml_escape)
    if [[ -n $lead ]]; then
      printf '  <text:p text:style-name="Mono"><text:s text:c="%d"/>%s</text:p>\n' "${#lead}" "$body"
    else
      printf '  <text:p text:style-name="Mono">%s</text:p>\n' "$body"
    fi
  done <"$report"
  printf ' </office:text></office:body>\n</office:document>\n'
} >"$work/form.fodt"
HOME=$work soffice --headless --convert-to pdf --outdir "$work" "$work/form.fodt" >/dev/null
cp "$work/form.pdf" "$out/pdf_libreoffice.pdf"

# A PostScript page of the same form, in Helvetica (its Latin-1 letters
# through ISOLatin1Encoding) and Courier, each line shown at its own
# baseline. ps2pdf leaves the standard fonts unembedded by default; with
# /prepress it embeds their subsets, with encodings of their own.
{
  printf '%%!PS-Adobe-3.0\n%%%%Pages: 1\n%%%%EndComments\n'
  printf '/Helvetica findfont dup length dict begin {1 index /FID ne {def} {pop pop} ifelse} forall\n'
  printf '/Encoding ISOLatin1Encoding def currentdict end /Helvetica-Latin1 exch definefont pop\n'
  printf '/Helvetica-Bold findfont 16 scalefont setfont 72 740 moveto (Licence request form) show\n'
  printf '/Helvetica-Latin1 findfont 11 scalefont setfont\n'
  printf '72 710 moveto (Contact: Zo\\353 \\305ngstr\\366m) show\n'
  printf '/Courier findfont 10 scalefont setfont\n'
  y=680
  while IFS= read -r line; do
    escaped=$(printf '%s' "$line" | sed -e 's/[\\()]/\\&/g')
    printf '72 %d moveto (%s) show\n' "$y" "$escaped"
    y=$((y - 13))
  done <"$report"
  printf 'showpage\n%%%%EOF\n'
} >"$work/form.ps"
ps2pdf "$work/form.ps" "$out/pdf_ghostscript.pdf"
ps2pdf -dPDFSETTINGS=/prepress "$work/form.ps" "$out/pdf_ghostscript_embedded.pdf"

# The export encrypted with an empty user password, as readers open without
# asking: RC4 of 40 and 128 bits, AES-128 and AES-256; restructured into
# object streams and a cross-reference stream; and with a user password.
source_pdf=$out/pdf_libreoffice.pdf
qpdf --allow-weak-crypto --encrypt "" owner 40 -- "$source_pdf" "$out/pdf_rc4_40.pdf"
qpdf --allow-weak-crypto --encrypt "" owner 128 --use-aes=n -- "$source_pdf" "$out/pdf_rc4_128.pdf"
qpdf --encrypt "" owner 128 --use-aes=y -- "$source_pdf" "$out/pdf_aes_128.pdf"
qpdf --encrypt "" owner 256 -- "$source_pdf" "$out/pdf_aes_256.pdf"
qpdf --object-streams=generate "$source_pdf" "$out/pdf_object_streams.pdf"
qpdf --encrypt secret owner 256 -- "$source_pdf" "$out/pdf_user_password.pdf"
ls -l "$out"/pdf_*.pdf
