#!/usr/bin/env python3
"""Writes mails that the mail reader once lost the report in, each holding the
report in REPORT_FILE once, into OUTDIR; prints how many it wrote.

Every mail is written by Python's email and mailbox packages, then given the
oddity that mail programs in the wild give it: base64 padding left out, lone
CR line ends, an unquoted "From " line in an mboxo body, a transfer encoding
with a comment, a forwarded mail sent in base64, UTF-7, a uuencoded body, an
MMDF mailbox, Apple Mail's .emlx, an mbox over 1 MiB whose first mail is
empty, an Emacs RMAIL (Babyl) file with the report in a base64 attachment,
an .eml that starts with a UTF-8 byte-order mark, an .eml saved in UTF-16
with its byte-order mark, an mbox of over 1 MiB written by concatenating
mails with no empty line before each "From " line,
a mail saved as an HTML page as Outlook's "Save as HTML" writes one (read
back by Python's html.parser).

Usage: make_odd_mails.py REPORT_FILE OUTDIR
"""
import binascii
import email.encoders
import html
import html.parser
import email.policy
import mailbox
import os
import random
import sys
from email.message import EmailMessage

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_mails import POLICY, new_mail, written_mailbox  # noqa: E402


def main(report_file, outdir):
    with open(report_file, encoding="utf-8") as f:
        report = f.read()
    os.makedirs(outdir, exist_ok=True)
    written = []

    def write(name, data):
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)
        written.append(name)

    body = report
    while True:  # a body whose base64 has padding to leave out
        msg = new_mail("unpadded")
        msg.set_content(body, cte="base64")
        payload = msg.get_payload()
        if "=" in payload:
            break
        body = "x" + body
    msg.set_payload(payload.replace("=", ""))
    write("unpadded.eml", msg.as_bytes())

    msg = new_mail("lone CR")
    msg.set_content("Attached.\n")
    msg.add_attachment(report.encode(), maintype="text", subtype="plain", filename="r.txt")
    write("lone_cr.eml", msg.as_bytes(policy=POLICY.clone(linesep="\r")))

    msg = new_mail("comment")
    msg.set_content(report, cte="base64")
    msg.replace_header("Content-Transfer-Encoding", "base64 (sent by a gateway)")
    write("comment.eml", msg.as_bytes())

    inner = new_mail("inner")
    inner.set_content(report, cte="base64")
    part = EmailMessage(policy=POLICY)
    part.set_payload(inner.as_bytes())
    part["Content-Type"] = "message/rfc822"
    email.encoders.encode_base64(part)
    msg = new_mail("Fwd: inner")
    msg.set_content("Forwarded.\n")
    msg.make_mixed()
    msg.attach(part)
    write("forward_base64.eml", msg.as_bytes())

    msg = new_mail("UTF-7")
    msg.set_content(report.replace("    ", "\u00a0" * 4), charset="utf-7")
    write("utf7.eml", msg.as_bytes())

    path = os.path.join(outdir, "unquoted.mbox.tmp")
    raw_mails = []
    for index, text in enumerate(["From the desk of Bob, the report:\n" + report, "Thanks.\n"]):
        m = new_mail(f"mboxo {index}")
        m.set_content("Hello,\n\n" + text)
        raw_mails.append(m.as_bytes(policy=email.policy.default))
    data = written_mailbox(path, mailbox.mbox, mailbox.mboxMessage, raw_mails)
    os.remove(path)
    write("unquoted.mbox", data.replace(b"\n>From ", b"\nFrom "))

    data = report.encode()
    encoded = b"".join(binascii.b2a_uu(data[at:at + 45]) for at in range(0, len(data), 45))
    msg = new_mail("uuencoded")
    msg.set_content("Here:\n\nbegin 644 report.txt\n" + encoded.decode() + " \nend\n", cte="7bit")
    write("uuencoded.eml", msg.as_bytes())

    path = os.path.join(outdir, "box.tmp")
    raw_mails = []
    for index, text in enumerate(["Hello.\n", "The report:\n" + report]):
        m = new_mail(f"MMDF {index}")
        m.set_content(text)
        raw_mails.append(m.as_bytes(policy=email.policy.default))
    data = written_mailbox(path, mailbox.MMDF, mailbox.MMDFMessage, raw_mails)
    os.remove(path)
    write("folder.mmdf", data)

    msg = new_mail("Apple Mail")
    msg.set_content(report)
    mail = msg.as_bytes(policy=email.policy.default)
    write("apple.emlx", f"{len(mail):<10}\n".encode() + mail +
          b'<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict/>\n</plist>\n')

    path = os.path.join(outdir, "big.tmp")
    box = mailbox.mbox(path)
    m = new_mail("big")
    m.set_content(report)
    m.add_attachment(random.Random(5).randbytes(1200000), maintype="image",
                     subtype="jpeg", filename="photo.jpg")
    for raw in (b"", m.as_bytes(policy=email.policy.default)):
        box.add(mailbox.mboxMessage(raw))
    box.flush()
    box.close()
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    write("empty_first.mbox", data)

    def attached(subject):
        m = new_mail(subject)
        m.set_content("The report is attached.\n")
        m.add_attachment(report.encode(), maintype="application", subtype="octet-stream",
                         filename="report.txt")
        return m

    path = os.path.join(outdir, "babyl.tmp")
    box = mailbox.Babyl(path)
    box.add(new_mail("Babyl 0").as_bytes(policy=email.policy.default))
    box.add(attached("Babyl 1").as_bytes(policy=email.policy.default))
    box.close()
    assert len(mailbox.Babyl(path)) == 2
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    write("RMAIL", data)

    write("bom.eml", b"\xef\xbb\xbf" + attached("BOM").as_bytes())

    # A mail saved in UTF-16 with its byte-order mark, as Notepad's
    # "Unicode" saves one; Python's parser reads it back from its text.
    msg = new_mail("UTF-16")
    msg.set_content("Our report, Gr\u00fc\u00dfe:\n\n" + report)
    data = msg.as_string().encode("utf-16")
    assert data.startswith(b"\xff\xfe")
    back = email.message_from_string(data.decode("utf-16"), policy=email.policy.default)
    assert all(line in back.get_content() for line in report.splitlines())
    write("utf16.eml", data)

    # 300 mails of about 4 KB, the report in base64 in one of them.
    data = b""
    filler = "".join(f"line {n} of an ordinary mail, nothing to find in it\n" for n in range(80))
    for index in range(300):
        m = attached("concatenated") if index == 150 else new_mail(f"mail {index}")
        if index != 150:
            m.set_content(filler, cte="base64" if index % 2 else "7bit")
        data += b"From sender@example.org Mon May  6 10:00:00 2024\n"
        data += m.as_bytes(policy=email.policy.default)
    assert len(data) > (1 << 20) and b"\n\nFrom " not in data
    path = os.path.join(outdir, "concatenated.tmp")
    with open(path, "wb") as f:
        f.write(data)
    assert len(mailbox.mbox(path)) == 300
    os.remove(path)
    write("concatenated.mbox", data)

    # A mail saved as HTML: a Word-styled page in windows-1252 with CR LF,
    # each line of the mail a paragraph, spaces as &nbsp; where Word keeps
    # them.
    paragraphs = "".join(
        "<p class=MsoNormal>" + (html.escape(line).replace("  ", "&nbsp; ") or "&nbsp;") +
        "<o:p></o:p></p>\r\n" for line in report.splitlines())
    page = ("<html xmlns:v=\"urn:schemas-microsoft-com:vml\" "
            "xmlns:o=\"urn:schemas-microsoft-com:office:office\">\r\n<head>\r\n"
            "<meta http-equiv=Content-Type content=\"text/html; charset=windows-1252\">\r\n"
            "<title>Lizenzanfrage</title>\r\n<style>\r\np.MsoNormal {margin:0cm;}\r\n"
            "</style>\r\n</head>\r\n<body lang=DE>\r\n<div class=WordSection1>\r\n"
            "<p class=MsoNormal><b>Von:</b> Gr\u00fc\u00dfe &lt;licensee@example.com&gt;</p>\r\n"
            + paragraphs + "</div>\r\n</body>\r\n</html>\r\n")

    class Shown(html.parser.HTMLParser):
        def __init__(self):
            super().__init__()
            self.text = []

        def handle_data(self, data):
            self.text.append(data)

    shown = Shown()
    shown.feed(page)
    shown_text = "".join(shown.text).replace("\xa0", " ")
    assert all(line.strip() in shown_text for line in report.splitlines())
    write("Lizenzanfrage.htm", page.encode("cp1252"))

    print(len(written))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: make_odd_mails.py REPORT_FILE OUTDIR")
    main(sys.argv[1], sys.argv[2])
