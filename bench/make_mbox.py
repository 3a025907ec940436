#!/usr/bin/env python3
"""Writes a large mbox, as a mail program's export of a support desk's mail
looks: ordinary mails, HTML alternatives, replies, and binary attachments
(images, PDFs, archives) of 20 KB to 25 MB, written by Python's email and
mailbox packages.

  make_mbox.py OUT SIZE_MB [REPORT...]

Each REPORT file (a report as hostfingerprint printed it) is planted in one
mail, in turn as the text body, as a base64 report.txt attachment and in a
quoted-printable HTML body, spread over the mbox. The attachment data repeats
one random block, so that writing 1 GB takes a minute, not an hour.
"""
import email.policy
import html
import mailbox
import os
import random
import sys
from email.message import EmailMessage

POLICY = email.policy.default  # LF line ends, as mbox files keep them

WORDS = ("licence server machine update install error restart thanks please "
         "attached screenshot log version support ticket customer network").split()

ATTACHMENTS = (("image", "png", "screenshot.png"), ("application", "pdf", "invoice.pdf"),
               ("application", "zip", "logs.zip"), ("image", "jpeg", "photo.jpg"))


def sentence(rng):
    return " ".join(rng.choice(WORDS) for _ in range(rng.randrange(6, 16))).capitalize() + "."


def body_text(rng):
    return "\n\n".join(" ".join(sentence(rng) for _ in range(rng.randrange(1, 5)))
                       for _ in range(rng.randrange(2, 6))) + "\n"


def html_of(text):
    return "<html><body>" + "".join(
        f"<div>{html.escape(line).replace('  ', '&nbsp; ') or '<br>'}</div>\n"
        for line in text.split("\n")) + "</body></html>\n"


def new_mail(index, rng, reply_to=None):
    msg = EmailMessage(policy=POLICY)
    msg["From"] = f"Customer {index % 97} <customer{index % 97}@example.org>"
    msg["To"] = "support@example.com"
    msg["Subject"] = ("Re: " if reply_to else "") + f"Ticket {index // 3}: " + rng.choice(WORDS)
    msg["Date"] = f"Mon, {1 + index % 28:02d} Apr 2024 {index % 24:02d}:00:00 +0000"
    msg["Message-ID"] = f"<{index}.bench@example.org>"
    if reply_to:
        msg["In-Reply-To"] = reply_to
        msg["References"] = reply_to
    return msg


def main(out, size_mb, reports):
    rng = random.Random(14)
    block = rng.randbytes(1 << 20)
    target = size_mb << 20
    plant_every = max(1, (target // (1 << 20)) // (len(reports) + 1)) if reports else 0
    if os.path.exists(out):
        os.remove(out)
    box = mailbox.mbox(out)
    written = 0
    index = 0
    planted = 0
    next_plant = plant_every
    while written < target:
        reply_to = f"<{index - 1}.bench@example.org>" if index % 3 else None
        msg = new_mail(index, rng, reply_to)
        text = body_text(rng)
        if reports and planted < len(reports) and written >= (next_plant << 20):
            with open(reports[planted], encoding="utf-8") as f:
                report = f.read()
            way = planted % 3
            if way == 0:
                msg.set_content("My fingerprint:\n\n" + report)
            elif way == 1:
                msg.set_content(text)
                msg.add_attachment(report.encode("utf-8"), maintype="application",
                                   subtype="octet-stream", filename="report.txt")
            else:
                msg.set_content(report)
                msg.add_alternative(html_of(report), subtype="html", cte="quoted-printable")
            planted += 1
            next_plant += plant_every
        else:
            msg.set_content(text)
            if index % 2:
                msg.add_alternative(html_of(text), subtype="html")
            if index % 4 == 1:
                maintype, subtype, name = ATTACHMENTS[index % len(ATTACHMENTS)]
                size = 25 << 20 if index % 101 == 1 else rng.randrange(20 << 10, 3 << 20)
                data = (block * (size // len(block) + 1))[:size]
                msg.add_attachment(data, maintype=maintype, subtype=subtype, filename=name)
        box.add(msg)
        written += len(msg.as_bytes())
        index += 1
    box.flush()
    box.close()
    print(f"{out}: {os.path.getsize(out) >> 20} MiB, {index} mails, {planted} reports planted")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: make_mbox.py OUT SIZE_MB [REPORT...]")
    main(sys.argv[1], int(sys.argv[2]), sys.argv[3:])
