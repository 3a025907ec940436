#!/usr/bin/env python3
"""Writes the mail fixtures of the mail reader's tests into OUTDIR.

Every mail is written by Python's standard email and mailbox packages, the
way mail programs write them; what the reader should find in each file is
written next to it as NAME.expect, one fact a line:

  kind mail|mbox|plain
  text HEX [html] [depth=N] [filename=HEX] [unknown_charset=NAME] [exact_lines]
      a text part, in order; HEX is its UTF-8 text in hexadecimal. html:
      compare line by line with blanks and no-break spaces trimmed.
      exact_lines: every line of the text is the file line the reader maps it to.
  unread REASON [HEX]
  mails N
  mail INDEX FIELD HEX       (FIELD: subject, from, date, message_id, mbox_line,
                              in_reply_to, references (space-separated))

Usage: make_mails.py OUTDIR
"""
import binascii
import email.encoders
import email.policy
import mailbox
import os
import random
import shutil
import sys
import tempfile
import time
import zlib
from email.message import EmailMessage

REPORT = (
    "The current host fingerprint is as follows:\n"
    "\n"
    "    AbCdEfGhIjKlMnOp\n"
    "    QrStUvWxYz012345\n"
    "    6789AbCdEfGhIjKl\n"
    "    MnOpQrStUvWx\n"
    "\n"
    "    MD5Check: 0123456789abcdef0123456789abcdef\n"
    "\n"
    "Please visit https://docs.example.com/doc/latest/en/html/installation/license.html"
    " to apply for and set up your license.\n"
)

# The report as an HTML mail program writes it: indents as no-break spaces.
REPORT_NBSP = REPORT.replace("    ", "\u00a0\u00a0\u00a0\u00a0")

POLICY = email.policy.SMTP  # CR LF line ends, as mails travel and .eml files keep them


def hexed(text):
    return text.encode("utf-8").hex()


class Case:
    def __init__(self, name):
        self.name = name
        self.lines = []

    def kind(self, kind):
        self.lines.append(f"kind {kind}")

    def text(self, text, html=False, depth=0, filename=None, unknown_charset=None,
             exact_lines=False):
        words = ["text", hexed(text)]
        if html:
            words.append("html")
        if depth:
            words.append(f"depth={depth}")
        if filename is not None:
            words.append(f"filename={hexed(filename)}")
        if unknown_charset is not None:
            words.append(f"unknown_charset={unknown_charset}")
        if exact_lines:
            words.append("exact_lines")
        self.lines.append(" ".join(words))

    def unread(self, reason, detail=None):
        self.lines.append(f"unread {reason}" + (f" {hexed(detail)}" if detail is not None else ""))

    def mails(self, count):
        self.lines.append(f"mails {count}")

    def mail(self, index, field, value):
        self.lines.append(f"mail {index} {field} {hexed(str(value))}")

    def write(self, outdir, data):
        with open(os.path.join(outdir, self.name), "wb") as f:
            f.write(data)
        with open(os.path.join(outdir, self.name + ".expect"), "w", encoding="ascii") as f:
            f.write("\n".join(self.lines) + "\n")


def new_mail(subject="Licence application", sender="Licensee <user@example.org>"):
    msg = EmailMessage(policy=POLICY)
    msg["From"] = sender
    msg["To"] = "licences@example.com"
    msg["Subject"] = subject
    msg["Date"] = "Mon, 06 May 2024 10:00:00 +0200"
    msg["Message-ID"] = f"<{zlib.crc32(subject.encode())}@example.org>"
    return msg


def html_divs(text):
    """Thunderbird: a <div> a line, <div><br></div> for an empty one."""
    rows = []
    for line in text.rstrip("\n").split("\n"):
        stripped = line.lstrip(" ")
        line = "&nbsp;" * (len(line) - len(stripped)) + stripped
        rows.append(f"<div>{line}</div>" if line else "<div><br></div>")
    return ("<html><head><meta charset=\"utf-8\"><style>div { margin: 0 }</style>"
            "<title>not text</title></head>\n<body>\n" + "\n".join(rows) + "\n</body></html>\n")


def html_br(text):
    """Lines joined by <br>, entities for the indent and the ampersands."""
    lines = [line.replace("    ", "&#160;&#xA0;&nbsp;&nbsp;") for line in text.rstrip("\n").split("\n")]
    return "<html><body><!-- a <div> in a comment -->" + "<br>\n".join(lines) + "</body></html>"


def html_outlook(text):
    """Outlook: a paragraph a line, an empty one as a no-break space."""
    rows = []
    for line in text.rstrip("\n").split("\n"):
        body = line.replace("    ", "&nbsp;&nbsp;&nbsp; ") if line else "<o:p>&nbsp;</o:p>"
        rows.append(f"<p class=MsoNormal>{body}<o:p></o:p></p>")
    return ("<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"><head>"
            "<style><!-- p.MsoNormal {margin:0cm} --></style></head>"
            "<body lang=EN-GB><div class=WordSection1>\n" + "\n".join(rows) + "\n</div></body></html>")


def written_mailbox(path, box_type, message_type, raw_mails):
    """The bytes Python's mailbox writes at `path` for `raw_mails` (bytes,
    LF line ends, as mailbox files keep them), each with a From line of a
    fixed date of its own."""
    box = box_type(path)
    for index, raw in enumerate(raw_mails):
        entry = message_type(raw)
        entry.set_from("MAILER-DAEMON", time.gmtime(1714989600 + index))
        box.add(entry)
    box.flush()
    box.close()
    with open(path, "rb") as f:
        return f.read()


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    rng = random.Random(14)
    random.seed(14)  # the boundaries the generator draws: the same files every run
    cases = []

    def add(case, data):
        case.write(outdir, data)
        cases.append(case.name)

    # A 7bit body: lines stay where they are in the file. (Lines over 78
    # characters would make Python choose quoted-printable.)
    msg = new_mail()
    msg.policy = POLICY.clone(max_line_length=998)
    msg.set_content(REPORT)
    c = Case("plain_7bit.eml")
    c.kind("mail")
    c.text(REPORT, exact_lines=True)
    c.mails(1)
    c.mail(0, "subject", "Licence application")
    c.mail(0, "from", "Licensee <user@example.org>")
    c.mail(0, "date", "Mon, 06 May 2024 10:00:00 +0200")
    c.mail(0, "message_id", msg["Message-ID"])
    add(c, msg.as_bytes())

    # Quoted-printable with no-break spaces, and an encoded subject.
    # (Folded over several lines, in several encoded words.)
    subject = "Anfrage für eine Lizenz – Müller & Söhne GmbH, Büro Köln, Zweigstelle Süd, Rechner 7"
    msg = new_mail(subject=subject)
    msg.set_content(REPORT_NBSP, cte="quoted-printable")
    c = Case("qp_nbsp.eml")
    c.kind("mail")
    c.text(REPORT_NBSP)
    c.mail(0, "subject", subject)
    add(c, msg.as_bytes())

    # base64 UTF-8 body, as many Windows mail programs send it.
    body = "Grüße,\n" + REPORT
    msg = new_mail()
    msg.set_content(body, cte="base64")
    c = Case("base64_utf8.eml")
    c.kind("mail")
    c.text(body)
    add(c, msg.as_bytes())

    # The report attached as report.txt, the usual way; a body beside it.
    msg = new_mail()
    msg.set_content("Please find the report attached.\n")
    msg.add_attachment(REPORT.encode("utf-8"), maintype="application",
                       subtype="octet-stream", filename="report.txt")
    c = Case("attachment_txt.eml")
    c.kind("mail")
    c.text("Please find the report attached.\n", exact_lines=True)
    c.text(REPORT, filename="report.txt")
    add(c, msg.as_bytes())

    # The attachment as PowerShell's '>' writes it: UTF-16LE with a BOM, one
    # as an unlabelled text/plain, one as octet-stream.
    utf16 = b"\xff\xfe" + REPORT.replace("\n", "\r\n").encode("utf-16-le")
    msg = new_mail()
    msg.set_content("Report attached.\n")
    msg.add_attachment(utf16, maintype="application", subtype="octet-stream",
                       filename="fingerprint.TXT")
    msg.add_attachment(utf16, maintype="text", subtype="plain", filename="second")
    c = Case("attachment_utf16.eml")
    c.kind("mail")
    c.text("Report attached.\n")
    c.text(REPORT, filename="fingerprint.TXT")
    c.text(REPORT, filename="second")
    add(c, msg.as_bytes())

    # Parts labelled UTF-16 without a byte-order mark: big-endian as
    # labelled, and "utf-16" whose order the text itself shows. (Python's
    # set_content with charset="utf-16" writes line ends as single bytes, so
    # the parts are given as bytes.)
    text16 = "Smile \U0001F600 in the report:\r\n" + REPORT.replace("\n", "\r\n")
    msg = new_mail()
    msg.set_content("Two parts follow.\n")
    msg.add_attachment(text16.encode("utf-16-be"), maintype="text", subtype="plain",
                       disposition="inline", params={"charset": "UTF-16BE"})
    msg.add_attachment(text16.encode("utf-16-le"), maintype="text", subtype="plain",
                       disposition="inline", params={"charset": "utf-16"})
    c = Case("utf16_parts.eml")
    c.kind("mail")
    c.text("Two parts follow.\n")
    c.text(text16.replace("\r\n", "\n"))
    c.text(text16.replace("\r\n", "\n"))
    add(c, msg.as_bytes())

    # HTML only, three ways.
    for name, html in (("html_divs.eml", html_divs(REPORT)), ("html_br.eml", html_br(REPORT)),
                       ("html_outlook.eml", html_outlook(REPORT))):
        msg = new_mail()
        msg.set_content(html, subtype="html", cte="quoted-printable")
        c = Case(name)
        c.kind("mail")
        c.text(REPORT, html=True)
        add(c, msg.as_bytes())

    # multipart/alternative: the text and the HTML copy.
    msg = new_mail()
    msg.set_content(REPORT_NBSP)
    msg.add_alternative(html_divs(REPORT), subtype="html")
    c = Case("alternative.eml")
    c.kind("mail")
    c.text(REPORT_NBSP)
    c.text(REPORT, html=True)
    add(c, msg.as_bytes())

    # Forwarded as an attachment: the inner mail's body is quoted-printable.
    inner = new_mail(subject="My fingerprint", sender="Original <first@example.net>")
    inner.set_content(REPORT_NBSP, cte="quoted-printable")
    msg = new_mail(subject="Fwd: My fingerprint", sender="Colleague <second@example.org>")
    msg.set_content("See the forwarded mail.\n")
    msg.add_attachment(inner)
    c = Case("forwarded.eml")
    c.kind("mail")
    c.text("See the forwarded mail.\n")
    c.text(REPORT_NBSP, depth=1)
    c.mails(1)
    c.mail(0, "subject", "Fwd: My fingerprint")
    add(c, msg.as_bytes())

    # Forwarded ten deep: the reader goes eight deep and says so.
    innermost = new_mail(subject="level 10")
    innermost.set_content("level 10\n")
    current = innermost
    for level in range(9, -1, -1):
        outer = new_mail(subject=f"level {level}")
        outer.set_content(f"level {level}\n")
        outer.add_attachment(current)
        current = outer
    c = Case("nested_deep.eml")
    c.kind("mail")
    for level in range(0, 9):
        c.text(f"level {level}\n", depth=level)
    c.unread("too_deep", "message/rfc822")
    add(c, current.as_bytes())

    # Multiparts forty deep: the reader goes 32 deep and says so.
    inner = None
    for level in range(39, -1, -1):
        part = new_mail(subject=f"multipart {level}") if level == 0 else EmailMessage(policy=POLICY)
        part.set_content(f"multipart level {level}\n")
        part.make_mixed()
        if inner is not None:
            part.attach(inner)
        inner = part
    c = Case("multipart_deep.eml")
    c.kind("mail")
    for level in range(0, 32):
        c.text(f"multipart level {level}\n")
    c.unread("too_deep", "multipart/mixed")
    add(c, inner.as_bytes())

    # windows-1252 with no-break spaces and a euro sign; latin1; an unknown
    # charset (passed through); an EBCDIC one (not read).
    body = REPORT_NBSP + "Price: 100 \u20ac \u201cquoted\u201d\n"
    msg = new_mail()
    msg.set_content(body, charset="windows-1252", cte="quoted-printable")
    msg.add_attachment("Caf\u00e9 ol\u00e9\n".encode("latin-1"), maintype="text",
                       subtype="plain", filename="latin1.txt", params={"charset": "ISO-8859-1"})
    msg.add_attachment("za\u017c\u00f3\u0142\u0107 AbCd\n".encode("iso-8859-2"), maintype="text",
                       subtype="plain", filename="polish.txt", params={"charset": "iso-8859-2"})
    msg.add_attachment("EBCDIC text\n".encode("cp500"), maintype="text", subtype="plain",
                       filename="mainframe.txt", params={"charset": "cp500"})
    c = Case("charsets.eml")
    c.kind("mail")
    c.text(body)
    c.text("Caf\u00e9 ol\u00e9\n", filename="latin1.txt")
    c.lines.append("text " + "za\u017c\u00f3\u0142\u0107 AbCd\n".encode("iso-8859-2").hex()
                   + f" filename={hexed('polish.txt')} unknown_charset=iso-8859-2")
    c.unread("unsupported_charset", "cp500")
    add(c, msg.as_bytes())

    # RFC 2231: a long non-ASCII file name, in continuations.
    long_name = "Fingerabdruck des Rechners – Müller & Söhne GmbH, Büro Köln, Zweigstelle Süd.txt"
    msg = new_mail()
    msg.set_content("Attached.\n")
    msg.add_attachment(REPORT.encode("utf-8"), maintype="application", subtype="octet-stream",
                       filename=long_name)
    c = Case("rfc2231.eml")
    c.kind("mail")
    c.text("Attached.\n")
    c.text(REPORT, filename=long_name)
    add(c, msg.as_bytes())

    # Parts that are not text: an image is passed over by design; a PDF that
    # is no PDF and a "zip" that is no archive are named.
    msg = new_mail()
    msg.policy = POLICY.clone(max_line_length=998)
    msg.set_content(REPORT)
    msg.add_attachment(bytes(rng.randrange(256) for _ in range(30000)), maintype="image",
                       subtype="png", filename="screen.png")
    msg.add_attachment(b"%PDF-1.4\n" + REPORT.encode() + b"\n%%EOF\n", maintype="application",
                       subtype="pdf", filename="report.pdf")
    msg.add_attachment(bytes(rng.randrange(256) for _ in range(5000)), maintype="application",
                       subtype="zip", filename="logs.zip")
    c = Case("binary_parts.eml")
    c.kind("mail")
    c.text(REPORT, exact_lines=True)
    # A PDF header before text is no PDF that reads: named as such.
    c.unread("undecodable", "report.pdf: it has no catalog that can be found")
    c.unread("undecodable", "logs.zip: not a zip, tar or compressed file")
    add(c, msg.as_bytes())

    # Logs attached as application/octet-stream, or a type no one knows:
    # read by their bytes, which are text (UTF-8, or UTF-16 with its mark;
    # one long enough to be judged before its end); a dump beside them is
    # named. A part called a picture whose bytes are text is read: the bytes
    # decide what a part is, its type and name are hints.
    log = "2024-05-06 10:00:00 started\n" + REPORT
    long_csv = "host,value\n" + "".join(f"h{i},{i * 7}\n" for i in range(600)) + REPORT
    msg = new_mail()
    msg.set_content("The logs are attached.\n")
    msg.add_attachment(log.encode("utf-8"), maintype="application", subtype="octet-stream",
                       filename="hostfingerprint.log")
    msg.add_attachment(long_csv.encode("utf-8"), maintype="application",
                       subtype="octet-stream", filename="report.csv")
    msg.add_attachment("\ufeff".encode("utf-16-le") + REPORT.encode("utf-16-le"),
                       maintype="application", subtype="x-log", filename="service.log")
    msg.add_attachment(bytes([0, 1, 2, 3, 0xFE, 0xFF]) * 1000, maintype="application",
                       subtype="octet-stream", filename="core.dump")
    msg.add_attachment(REPORT.encode("utf-8"), maintype="image", subtype="png",
                       filename="report.png")
    read_back = email.message_from_bytes(msg.as_bytes(), policy=email.policy.default)
    attached = [(p.get_content_type(), p.get_filename(), p.get_content())
                for p in read_back.iter_attachments()]
    if [a[2] for a in attached[:2]] != [log.encode("utf-8"), long_csv.encode("utf-8")] or \
            attached[2][0] != "application/x-log" or attached[3][1] != "core.dump":
        sys.exit("octet_stream_logs.eml: Python's email reads back other parts")
    c = Case("octet_stream_logs.eml")
    c.kind("mail")
    c.text("The logs are attached.\n")
    c.text(log, filename="hostfingerprint.log")
    c.text(long_csv, filename="report.csv")
    c.text(REPORT, filename="service.log")
    c.unread("not_read", "core.dump")
    c.text(REPORT, filename="report.png")
    add(c, msg.as_bytes())

    # A mail with the report split over two mails (RFC 2046 5.2.2): the
    # first piece holds the enclosed header fields and the report's start,
    # the second its end. Neither is read (a report cut short would be
    # called malformed); each is named with what finds the other.
    whole = new_mail("Licence application")
    whole.set_content(REPORT)
    header, body = whole.as_bytes().split(b"\r\n\r\n", 1)
    cut = len(body) // 2
    pieces = [header + b"\r\n\r\n" + body[:cut], body[cut:]]
    for number, piece in enumerate(pieces, 1):
        msg = new_mail(f"Licence application (part {number} of 2)")
        msg["MIME-Version"] = "1.0"
        msg["Content-Type"] = f'message/partial; id="split@example.org"; number={number}; total=2'
        msg.set_payload(piece.decode("ascii"))
        data = msg.as_bytes()
        read_back = email.message_from_bytes(data, policy=email.policy.default)
        if (read_back.get_content_type(), read_back.get_param("id"),
                read_back.get_param("number"), read_back.get_param("total")) != \
                ("message/partial", "split@example.org", str(number), "2"):
            sys.exit(f"partial_{number}.eml: Python's email reads back another piece")
        c = Case(f"partial_{number}.eml")
        c.kind("mail")
        c.unread("not_read", f"message/partial: id split@example.org, number {number} of 2"
                 "; the pieces are not joined")
        add(c, data)

    # A request form saved as RTF, by type and by name alone, and documents
    # beside it that are broken or not read: each named, none passed over.
    # No RTF writer is at hand: the RTF is a word processor's simplest.
    def rtf_of(text):
        out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n"
        for line in text.split("\n"):
            out += line + "\\par\r\n"
        return (out + "}").encode("ascii")

    form = "Licence request form\n\n" + REPORT
    msg = new_mail()
    msg.set_content("The form is attached.\n")
    msg.add_attachment(rtf_of(form), maintype="application", subtype="rtf", filename="form.rtf")
    msg.add_attachment(rtf_of(REPORT), maintype="application", subtype="octet-stream",
                       filename="copy.RTF")
    msg.add_attachment(b"PK\x03\x04" + bytes(rng.randrange(256) for _ in range(3000)),
                       maintype="application",
                       subtype="vnd.oasis.opendocument.text", filename="form.odt")
    msg.add_attachment(bytes(rng.randrange(256) for _ in range(3000)), maintype="application",
                       subtype="msword")
    read_back = email.message_from_bytes(msg.as_bytes(), policy=email.policy.default)
    attached = [(p.get_content_type(), p.get_filename(), p.get_content())
                for p in read_back.iter_attachments()]
    if attached[0] != ("application/rtf", "form.rtf", rtf_of(form)) or \
            attached[1][1:] != ("copy.RTF", rtf_of(REPORT)) or \
            [a[0] for a in attached[2:]] != ["application/vnd.oasis.opendocument.text",
                                             "application/msword"]:
        sys.exit("rtf_form.eml: Python's email reads back other parts")
    c = Case("rtf_form.eml")
    c.kind("mail")
    c.text("The form is attached.\n")
    c.text(form + "\n", filename="form.rtf")
    c.text(REPORT + "\n", filename="copy.RTF")
    # A zip called an OpenDocument that is none is named so; random bytes
    # sent as a Word document are a document by their type alone.
    c.unread("undecodable", "form.odt: not an OOXML or OpenDocument file")
    c.unread("document_not_read", "application/msword")
    add(c, msg.as_bytes())

    # Boundaries that begin one another, both ways round.
    for name, outer_boundary, inner_boundary in (
            ("boundary_prefix_inner.eml", "frontier", "frontier-inner"),
            ("boundary_prefix_outer.eml", "frontier-outer", "frontier")):
        msg = new_mail()
        msg.set_content("first text\n")
        alternative = EmailMessage(policy=POLICY)
        alternative.set_content("inner text\n")
        alternative.add_alternative("<p>inner html</p>", subtype="html")
        alternative.set_boundary(inner_boundary)
        msg.make_mixed()
        msg.attach(alternative)
        msg.add_attachment("after the inner part\n", filename="after.txt")
        msg.set_boundary(outer_boundary)
        c = Case(name)
        c.kind("mail")
        c.text("first text\n", exact_lines=True)
        c.text("inner text\n", exact_lines=True)
        c.text("inner html\n", html=True)
        c.text("after the inner part\n", filename="after.txt", exact_lines=True)
        add(c, msg.as_bytes())

    # Lines longer than the reader holds at once (64 KiB): a text line of
    # 100,000 characters, and a binary attachment of 200 KB without a line
    # end (nor a CR, which the generator would make one), holding a boundary
    # and a "From " where the reader cuts the line into pieces.
    long_line = "".join(chr(ord("a") + i % 26) for i in range(100000))
    msg = new_mail()
    msg.policy = POLICY.clone(max_line_length=200000)
    msg.set_content(long_line + "\nend\n", cte="8bit")
    blob = bytes(rng.randrange(1, 256) for _ in range(200000))
    blob = blob.replace(b"\n", b" ").replace(b"\r", b" ")
    blob = blob[:65536] + b"--long-line-boundary--" + blob[65536:131072] + b"From " + blob[131072:]
    msg.add_attachment(blob, maintype="application", subtype="octet-stream", cte="binary",
                       filename="blob.bin")
    msg.add_attachment("after the blob\n", filename="after.txt")
    msg.set_boundary("long-line-boundary")
    c = Case("long_lines.eml")
    c.kind("mail")
    c.text(long_line + "\nend\n", exact_lines=True)
    c.unread("not_read", "blob.bin")
    c.text("after the blob\n", filename="after.txt", exact_lines=True)
    add(c, msg.as_bytes())

    # A text part over the limit (1 MiB decoded) is read in pieces, each cut
    # after the last line end within 1 MiB; an HTML part over it, read as a
    # whole page, is named. The mail's other text is read.
    big = "".join(f"log line {i:07d} of a long attached log\n" for i in range(40000))
    msg = new_mail()
    msg.set_content(REPORT)
    msg.add_attachment(big.encode(), maintype="text", subtype="plain", filename="big.log")
    msg.add_attachment(big.encode(), maintype="text", subtype="html", filename="big.html")
    c = Case("large_part.eml")
    c.kind("mail")
    c.text(REPORT)
    rest = big
    while len(rest) > 1 << 20:
        cut = rest.rindex("\n", 0, 1 << 20) + 1
        c.text(rest[:cut], filename="big.log")
        rest = rest[cut:]
    c.text(rest, filename="big.log")
    c.unread("part_too_large", "big.html")
    add(c, msg.as_bytes())

    # base64 that does not decode.
    msg = new_mail()
    msg.set_content(REPORT)
    bad = EmailMessage(policy=POLICY)
    bad.set_payload("QWJj\nZGVm*%$#\nZ2hp\n")
    bad["Content-Type"] = "text/plain"
    bad["Content-Transfer-Encoding"] = "base64"
    bad["Content-Disposition"] = "attachment; filename=broken.txt"
    msg.make_mixed()
    msg.attach(bad)
    c = Case("bad_base64.eml")
    c.kind("mail")
    c.text(REPORT)
    c.unread("bad_base64", "broken.txt")
    add(c, msg.as_bytes())

    # base64 whose padding a mail program left out, or cut to one '=': the
    # body and an attachment as Python writes them, their padding taken off.
    msg = new_mail()
    msg.set_content(REPORT, cte="base64")
    msg.add_attachment(("Grüße,\n" + REPORT).encode(), maintype="application",
                       subtype="octet-stream", filename="cut.txt")
    body, attachment = msg.iter_parts()
    assert body.get_payload().rstrip().endswith("=")
    assert attachment.get_payload().rstrip().endswith("==")
    body.set_payload(body.get_payload().replace("=", ""))
    attachment.set_payload(attachment.get_payload().replace("==", "="))
    c = Case("base64_unpadded.eml")
    c.kind("mail")
    c.text(REPORT)
    c.text("Grüße,\n" + REPORT, filename="cut.txt")
    add(c, msg.as_bytes())

    # Lone CR line ends (old Mac mail programs): Python's generator with CR
    # as its line separator, a multipart with a base64 attachment.
    msg = new_mail()
    msg.set_content("Report attached.\n")
    msg.add_attachment(REPORT.encode(), maintype="text", subtype="plain", filename="cr.txt",
                       cte="base64")
    data = msg.as_bytes(policy=POLICY.clone(linesep="\r"))
    assert b"\n" not in data
    c = Case("lone_cr.eml")
    c.kind("mail")
    c.text("Report attached.\n")
    c.text(REPORT, filename="cr.txt")
    add(c, data)

    # A transfer encoding with a comment (RFC 2045 allows one), and forwarded
    # mails sent in base64 and quoted-printable (wrong by RFC 2046, but
    # sent), encoded by Python's encoders; the inner mail's own body in
    # base64, which only a reading as a mail undoes.
    msg = new_mail()
    msg.set_content(REPORT, cte="base64")
    msg.replace_header("Content-Transfer-Encoding", "base64 (sent by a gateway)")
    msg.make_mixed()
    for index, encode in enumerate((email.encoders.encode_base64, email.encoders.encode_quopri)):
        inner = new_mail(subject=f"inner {index}", sender="Original <first@example.net>")
        inner.set_content(f"inner {index}\n" + REPORT, cte="base64")
        part = EmailMessage(policy=POLICY)
        part.set_payload(inner.as_bytes())
        part["Content-Type"] = "message/rfc822"
        encode(part)
        msg.attach(part)
    assert b"Content-Transfer-Encoding: quoted-printable" in msg.as_bytes()
    c = Case("encoded_forward.eml")
    c.kind("mail")
    c.text(REPORT)
    c.text("inner 0\n" + REPORT, depth=1)
    c.text("inner 1\n" + REPORT, depth=1)
    c.mails(1)
    add(c, msg.as_bytes())

    # UTF-7 (RFC 2152), as Python's email writes it: the no-break spaces of
    # the indent shifted into base64, which read as ASCII left the report
    # malformed.
    body = "Grüße\n" + REPORT_NBSP
    msg = new_mail()
    msg.set_content(body, charset="utf-7")
    assert b"+AKAAoACgAKA-AbCd" in msg.as_bytes()
    c = Case("utf7.eml")
    c.kind("mail")
    c.text(body)
    add(c, msg.as_bytes())

    # A report uuencoded into a plain body, as uuencode (Python's binascii,
    # which its uu module writes with) puts it: "begin 644 NAME", lines of 45
    # bytes, an empty one, "end". The text around it is read as it stands.
    data = REPORT.encode()
    encoded = "".join(binascii.b2a_uu(data[at:at + 45]).decode()
                      for at in range(0, len(data), 45))
    body = "The report, uuencoded:\n\nbegin 644 report.txt\n" + encoded + " \nend\nBye.\n"
    msg = new_mail()
    msg.set_content(body, cte="7bit")
    c = Case("uuencoded.eml")
    c.kind("mail")
    c.text("The report, uuencoded:\n\nBye.\n")
    c.text(REPORT, filename="report.txt")
    add(c, msg.as_bytes())

    # An mbox (as Thunderbird and Gmail keep them): three mails, a body line
    # starting with "From " quoted as ">From " and read back without it.
    directory = tempfile.mkdtemp()
    try:
        path = os.path.join(directory, "box")
        bodies = ["first mail\nFrom here on, the report:\n" + REPORT,
                  "second mail\n>From quoted already\n",
                  "third mail\n"]
        ids = []
        raw_mails = []
        for index, text in enumerate(bodies):
            m = new_mail(subject=f"mail {index}")
            if ids:  # each a reply to the one before
                m["In-Reply-To"] = ids[-1]
                m["References"] = " ".join(ids)
            ids.append(m["Message-ID"])
            m.set_content(text)
            raw_mails.append(m.as_bytes(policy=email.policy.default))
        data = written_mailbox(path, mailbox.mbox, mailbox.mboxMessage, raw_mails)
        c = Case("folder.mbox")
        c.kind("mbox")
        c.text(bodies[0])
        # mboxo leaves ">From " as it was; read as mboxrd it loses a '>'.
        c.text(bodies[1].replace(">From", "From"))
        c.text(bodies[2])
        c.mails(3)
        from_lines = [i + 1 for i, line in enumerate(data.split(b"\n")) if line.startswith(b"From ")]
        for index in range(3):
            c.mail(index, "subject", f"mail {index}")
            c.mail(index, "mbox_line", from_lines[index])
            c.mail(index, "in_reply_to", ids[index - 1] if index else "")
            c.mail(index, "references", " ".join(ids[:index]))
        add(c, data)

        # mboxo from a mail program that never quotes "From " in a body: the
        # same writer, its quoting undone. Only a "From " line with a sender
        # and an asctime date, after an empty line, begins a mail.
        path = os.path.join(directory, "unquoted")
        bodies = ["first mail\n\nFrom the desk of Bob, the report:\n" + REPORT,
                  "second mail\nFrom bob@example.org Mon May  6 10:00:00 2024 wrote:\n"
                  "> quoted\n",
                  "third mail\n"]
        raw_mails = []
        for index, text in enumerate(bodies):
            m = new_mail(subject=f"unquoted {index}")
            m.set_content(text)
            raw_mails.append(m.as_bytes(policy=email.policy.default))
        data = written_mailbox(path, mailbox.mbox, mailbox.mboxMessage, raw_mails)
        assert data.count(b"\n>From ") == 2
        data = data.replace(b"\n>From ", b"\nFrom ")
        c = Case("unquoted.mbox")
        c.kind("mbox")
        for index, text in enumerate(bodies):
            c.text(text, exact_lines=index > 0)  # the first is quoted-printable
        c.mails(3)
        for index in range(3):
            c.mail(index, "subject", f"unquoted {index}")
        add(c, data)

        # mboxes over 1 MiB whose first mail is empty, or has a header line
        # without a colon (a writer's slip that Python's generator mends, so
        # put back after it): once read as plain texts, and skipped whole for
        # their size.
        m = new_mail(subject="the report")
        m.set_content(REPORT)
        m.add_attachment(bytes(rng.randrange(256) for _ in range(1200000)),
                         maintype="image", subtype="jpeg", filename="photo.jpg")
        report_mail = m.as_bytes(policy=email.policy.default)
        first_mails = (("odd_first.mbox", b"", None),
                       ("colonless_first.mbox", b"X-Note: below\nnot a field\nFrom: a@b.org\n\nfirst\n",
                        "first\n"))
        for name, first, first_text in first_mails:
            path = os.path.join(directory, name)
            data = written_mailbox(path, mailbox.mbox, mailbox.mboxMessage,
                                   (first, report_mail))
            data = data.replace(b"X-Note: below\n\nnot a field\n", b"X-Note: below\nnot a field\n")
            assert len(data) > (1 << 20)
            c = Case(name)
            c.kind("mbox")
            if first_text is not None:
                assert b"\nnot a field\nFrom: a@b.org\n\nfirst" in data
                c.text("not a field\nFrom: a@b.org\n\n" + first_text)
            c.text(REPORT)
            c.mails(2)
            add(c, data)

        # An MMDF mailbox, as Python's mailbox.MMDF writes it: each mail
        # between lines of four ^A, a From line first, "From " quoted in a
        # body.
        path = os.path.join(directory, "mmdf")
        bodies = ["first mail\nFrom here on, the report:\n" + REPORT, "second mail\n"]
        raw_mails = []
        for index, text in enumerate(bodies):
            m = new_mail(subject=f"mmdf {index}")
            m.set_content(text)
            raw_mails.append(m.as_bytes(policy=email.policy.default))
        data = written_mailbox(path, mailbox.MMDF, mailbox.MMDFMessage, raw_mails)
        assert data.startswith(b"\x01\x01\x01\x01\nFrom MAILER-DAEMON")
        c = Case("folder.mmdf")
        c.kind("mbox")
        for text in bodies:
            c.text(text)
        c.mails(2)
        separators = [i + 1 for i, line in enumerate(data.split(b"\n"))
                      if line == b"\x01\x01\x01\x01"]
        for index in range(2):
            c.mail(index, "subject", f"mmdf {index}")
            c.mail(index, "mbox_line", separators[2 * index])
        add(c, data)
        # A Babyl mailbox (Emacs RMAIL), as Python's mailbox.Babyl writes it:
        # each mail's header fields, "*** EOOH ***", the fields again as
        # shown, the body. The report in a base64 attachment. (Given a
        # BabylMessage, Python 3.11 leaves the shown fields out, a file its
        # own reader fails on: the mails are given as bytes and as a Message.)
        path = os.path.join(directory, "babyl")
        box = mailbox.Babyl(path)
        m = new_mail(subject="babyl 0")
        m.set_content("The report is attached.\n")
        m.add_attachment(REPORT.encode(), maintype="application", subtype="octet-stream",
                         filename="report.txt")
        box.add(m.as_bytes(policy=email.policy.default))
        m = new_mail(subject="babyl 1")
        m.set_content("second mail\n")
        box.add(email.message_from_bytes(m.as_bytes(policy=email.policy.default)))
        box.close()
        assert [m["Subject"] for m in mailbox.Babyl(path)] == ["babyl 0", "babyl 1"]
        with open(path, "rb") as f:
            data = f.read()
        assert data.startswith(b"BABYL OPTIONS:\n") and data.count(b"*** EOOH ***\n") == 2
        c = Case("folder.babyl")
        c.kind("mbox")
        c.text("The report is attached.\n", exact_lines=True)
        c.text(REPORT, filename="report.txt")
        c.text("second mail\n")
        c.mails(2)
        separators = [i + 1 for i, line in enumerate(data.split(b"\n")) if line == b"\x1f\x0c"]
        for index in range(2):
            c.mail(index, "subject", f"babyl {index}")
            c.mail(index, "mbox_line", separators[index])
        add(c, data)

        # Mails written one after another, each after its "From " line with
        # no empty line between them, as scripts that concatenate them write:
        # one with its body in base64, where the next From line follows the
        # last base64 line. Python's mailbox.mbox reads it as three mails.
        bodies = ["first mail\n", "second mail\n" + REPORT, "third mail\n"]
        data = b""
        for index, text in enumerate(bodies):
            m = new_mail(subject=f"concatenated {index}")
            m.set_content(text, cte="base64" if index == 1 else "7bit")
            data += (f"From sender{index}@example.org Mon May  6 10:00:0{index} 2024\n".encode() +
                     m.as_bytes(policy=email.policy.default))
        assert b"\n\nFrom " not in data
        path = os.path.join(directory, "concatenated")
        with open(path, "wb") as f:
            f.write(data)
        assert [m["Subject"] for m in mailbox.mbox(path)] == [
            f"concatenated {index}" for index in range(3)]
        c = Case("concatenated.mbox")
        c.kind("mbox")
        for index, text in enumerate(bodies):
            c.text(text, exact_lines=index != 1)
        c.mails(3)
        from_lines = [i + 1 for i, line in enumerate(data.split(b"\n")) if line.startswith(b"From ")]
        for index in range(3):
            c.mail(index, "subject", f"concatenated {index}")
            c.mail(index, "mbox_line", from_lines[index])
        add(c, data)
    finally:
        shutil.rmtree(directory)

    # A mail saved with a UTF-8 byte-order mark before its first header
    # field, as Windows editors save an .eml: the report in base64.
    msg = new_mail(subject="with a byte-order mark")
    msg.set_content("The report is attached.\n")
    msg.add_attachment(REPORT.encode(), maintype="application", subtype="octet-stream",
                       filename="report.txt")
    c = Case("byte_order_mark.eml")
    c.kind("mail")
    c.text("The report is attached.\n", exact_lines=True)
    c.text(REPORT, filename="report.txt")
    c.mail(0, "subject", "with a byte-order mark")
    add(c, b"\xef\xbb\xbf" + msg.as_bytes())

    # Apple Mail's .emlx, which no Python package writes: laid out as Apple
    # documents it, the mail's size in bytes on the first line, the mail
    # (Python's, LF line ends), then a property list of Apple's flags, which
    # is not the mail's text.
    msg = new_mail(subject="from Apple Mail")
    msg.set_content(REPORT)
    mail = msg.as_bytes(policy=email.policy.default)
    plist = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
             b'<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
             b'"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
             b'<plist version="1.0">\n<dict>\n\t<key>flags</key>\n\t<integer>8590195713</integer>\n'
             b'\t<key>subject</key>\n\t<string>AbCdEfGhIjKlMnOpQrSt</string>\n</dict>\n</plist>\n')
    c = Case("apple.emlx")
    c.kind("mail")
    c.text(REPORT)  # and nothing of the property list
    c.mail(0, "subject", "from Apple Mail")
    add(c, f"{len(mail):<10}\n".encode() + mail + plist)

    directory = tempfile.mkdtemp()
    try:
        # A Maildir message file, named as Maildir names them.
        maildir = mailbox.Maildir(os.path.join(directory, "Maildir"))
        m = new_mail(subject="from a Maildir")
        m.set_content(REPORT_NBSP, cte="quoted-printable")
        key = maildir.add(m.as_bytes(policy=email.policy.default))
        with open(os.path.join(directory, "Maildir", "new", key), "rb") as f:
            data = f.read()
        c = Case("maildir_message")
        c.kind("mail")
        c.text(REPORT_NBSP)
        c.mail(0, "subject", "from a Maildir")
        add(c, data)
    finally:
        shutil.rmtree(directory)

    # Plain texts: a saved report, a chat log whose lines look like header
    # fields, a note that starts with "From ".
    for name, text in (("saved_report.txt", REPORT),
                       ("chat.log", "12:03 bob: here it is\n12:04 alice: thanks\n\n" + REPORT),
                       ("note.txt", "From Bob, the report:\n" + REPORT)):
        c = Case(name)
        c.kind("plain")
        c.text(text)
        add(c, text.encode())

    # Archives attached to mails, written by zip, tar and gzip.
    import make_archive_mails  # noqa: E402 (it imports this module's writers)
    make_archive_mails.reader_cases(add, Case, REPORT)

    with open(os.path.join(outdir, "cases"), "w", encoding="ascii") as f:
        f.write("\n".join(cases) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_mails.py OUTDIR")
    main(sys.argv[1])
