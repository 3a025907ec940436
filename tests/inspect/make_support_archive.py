#!/usr/bin/env python3
"""Writes a support desk's archive into OUTDIR, one folder a way mail programs
send a report, with Python's standard email and mailbox packages.

The reports are the program's own, made by the tests with their key and
given in INDIR: machine.txt (planted in every folder, twice, in two mails
that are not replies to each other), other-key.txt (the same layout made
with another key) and typo.txt (one character of the fingerprint mistyped).
Every folder also holds ordinary mails, one with a binary attachment, and
one mail each with the other-key and the typo report: none of those may be
found as the machine.

OUTDIR/planted.tsv lists each folder and how many of the machine's reports
were planted in it.

Usage: make_support_archive.py INDIR OUTDIR
"""
import itertools
import mailbox
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_mails import POLICY, html_br, html_divs, new_mail  # noqa: E402

PLANTED = 2

# Message-IDs of their own for every mail, the same on every run, so that a
# run over the archive can be compared with a golden one.
MAIL_NUMBERS = itertools.count(1)


def mail_with(subject, body, **content):
    msg = new_mail(subject=subject)
    del msg["Message-ID"]
    msg["Message-ID"] = f"<mail{next(MAIL_NUMBERS)}@example.org>"
    msg.set_content(body, **content)
    return msg


def quoted_reply(report):
    quoted = "".join("> > " + line + "\n" for line in report.splitlines())
    return "Thanks, we will look into it.\n\nOn Monday you wrote:\n> Here it is.\n" + quoted


def attach(report, data, **kind):
    msg = mail_with("Licence application", "Hello,\n\nthe report is attached.\n\nRegards\n")
    msg.add_attachment(data, filename="report.txt", **kind)
    return msg


def forwarded(report):
    inner = mail_with("Licence application", "Here is our report:\n\n" + report,
                      charset="utf-8", cte="quoted-printable")
    outer = mail_with("Fwd: Licence application", "Forwarding the licensee's mail.\n")
    outer.add_attachment(inner)
    return outer


def alternative(report):
    msg = mail_with("Licence application", "Here is our report:\n\n" + report)
    msg.add_alternative(html_divs("Here is our report:\n\n" + report), subtype="html")
    return msg


# Each way of sending a report: a function that makes one mail holding it.
FORMATS = {
    "7bit": lambda r: mail_with("Licence application", "Here it is:\n\n" + r, cte="7bit"),
    "quoted-printable-nbsp": lambda r: mail_with(
        "Licence application", "Here it is:\n\n" + r.replace("    ", "\u00a0\u00a0\u00a0\u00a0"),
        charset="utf-8", cte="quoted-printable"),
    "base64-body": lambda r: mail_with("Licence application", "Here it is:\n\n" + r,
                                       charset="utf-8", cte="base64"),
    "attachment": lambda r: attach(r, r.encode("utf-8"), maintype="text", subtype="plain"),
    "attachment-utf16": lambda r: attach(
        r, b"\xff\xfe" + r.replace("\n", "\r\n").encode("utf-16-le"),
        maintype="application", subtype="octet-stream"),
    "html-divs": lambda r: mail_with("Licence application", html_divs(r), subtype="html"),
    "html-br": lambda r: mail_with("Licence application", html_br(r), subtype="html"),
    "alternative": alternative,
    "forwarded": forwarded,
    "windows-1252-nbsp": lambda r: mail_with(
        "Licence application", "Voil\u00e0:\n\n" + r.replace("    ", "\u00a0\u00a0\u00a0\u00a0"),
        charset="windows-1252", cte="8bit"),
    "nested-quotes": lambda r: mail_with("Re: Licence application", quoted_reply(r)),
}


def ordinary(rng, number):
    words = ["meeting", "invoice", "Regards", "Thanks", "tomorrow", "licence", "renewal"]
    body = "\n".join(" ".join(rng.choice(words) for _ in range(8)) for _ in range(6)) + "\n"
    msg = mail_with(f"Question {number}", body)
    if number % 2 == 0:
        msg.add_attachment(rng.randbytes(3000), maintype="image", subtype="png",
                           filename="screenshot.png")
    return msg


def mails_for(make, reports, rng):
    """The folder's mails: the machine's report twice, the others once, ordinary ones."""
    mails = [make(reports["machine"]) for _ in range(PLANTED)]
    mails += [make(reports["other-key"]), make(reports["typo"])]
    mails += [ordinary(rng, n) for n in range(3)]
    rng.shuffle(mails)
    return mails


def write_eml(folder, mails):
    os.makedirs(folder)
    for number, msg in enumerate(mails):
        with open(os.path.join(folder, f"{number}.eml"), "wb") as f:
            f.write(msg.as_bytes(policy=POLICY))


def main(indir, outdir):
    reports = {}
    for name in ("machine", "other-key", "typo"):
        with open(os.path.join(indir, name + ".txt"), encoding="ascii") as f:
            reports[name] = f.read()
    rng = random.Random(14)
    planted = []
    for name, make in FORMATS.items():
        write_eml(os.path.join(outdir, name), mails_for(make, reports, rng))
        planted.append((name, PLANTED))

    # A mail program's folder: one mbox of 7bit and quoted-printable mails,
    # with a body line that starts with "From " (which the mbox quotes).
    folder = os.path.join(outdir, "mbox")
    os.makedirs(folder)
    box = mailbox.mbox(os.path.join(folder, "Inbox"))
    mails = mails_for(FORMATS["7bit"], reports, rng)
    mails.append(mail_with("Re: Question", "From what you wrote, all is well.\n"))
    for msg in mails:
        box.add(msg)
    box.close()
    planted.append(("mbox", PLANTED))

    # A Maildir: files without a suffix, named by the mail program.
    folder = os.path.join(outdir, "maildir")
    box = mailbox.Maildir(folder, create=True)
    for number, msg in enumerate(mails_for(FORMATS["quoted-printable-nbsp"], reports, rng)):
        key = box.add(msg)
        # The mail program's names hold the time and the process: named anew
        # alike, in the order they were added, for a run that repeats.
        new = os.path.join(folder, "new")
        os.rename(os.path.join(new, key), os.path.join(new, f"1715000000.M{number}P1.desk"))
    planted.append(("maildir", PLANTED))

    # Reports saved as files, UTF-16 with a mark as PowerShell's ">" writes.
    folder = os.path.join(outdir, "saved-utf16")
    os.makedirs(folder)
    for number in range(PLANTED):
        with open(os.path.join(folder, f"report{number}.txt"), "wb") as f:
            f.write(b"\xff\xfe" + reports["machine"].replace("\n", "\r\n").encode("utf-16-le"))
    planted.append(("saved-utf16", PLANTED))

    with open(os.path.join(outdir, "planted.tsv"), "w", encoding="ascii") as f:
        for name, count in planted:
            f.write(f"{name}\t{count}\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
