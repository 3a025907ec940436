#!/usr/bin/env python3
"""Writes mails whose one text body is far over 1 MiB (5 MB of a log's
lines), with the reports in REPORTS_DIR (*.txt, each of another machine or
another address set) planted here and there in it, one of them standing
across the first MiB, into OUTDIR:

  large_7bit.mbox   an mbox of one mail, the body as it is (7bit)
  large_qp.eml      the body in quoted-printable
  large_base64.eml  the body in base64, UTF-8
  large_utf16.eml   the body in base64, UTF-16 with its byte-order mark

Every file is written by Python's email and mailbox packages and read back
by Python's email parser, whose body must be the text planted. Writes
OUTDIR/expected.tsv: for each report, the file and the file line its
fingerprint starts on (for base64 bodies, the body's first line: a line of
base64 stands for no line of the text).

Usage: make_large_bodies.py REPORTS_DIR OUTDIR
"""
import email
import email.policy
import mailbox
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_mails import POLICY, new_mail, written_mailbox  # noqa: E402

BODY_BYTES = 5 * 1000 * 1000
MIB = 1 << 20


def filler(number):
    return f"2024-05-06 10:{number % 60:02d}:00 service: checked the licence server, all well ({number})"


def body_with(reports):
    """The body's lines, and for each report the index of its first line:
    the first report stands across the first MiB of the text, the others
    spread over the rest."""
    lines = []
    size = 0
    starts = []
    # Where each report is planted: by bytes of the body before it.
    across = MIB - len(reports[0]) // 2
    spread = [across] + [across + (k + 1) * (BODY_BYTES - across) // len(reports)
                         for k in range(len(reports) - 1)]
    number = 0
    for report, at in zip(reports, spread):
        while size < at:
            line = filler(number)
            number += 1
            lines.append(line)
            size += len(line) + 1
        starts.append(len(lines))
        for line in report.rstrip("\n").split("\n"):
            lines.append(line)
            size += len(line) + 1
    while size < BODY_BYTES:
        line = filler(number)
        number += 1
        lines.append(line)
        size += len(line) + 1
    # The report meant to stand across the first MiB does.
    first = sum(len(line) + 1 for line in lines[:starts[0]])
    assert first < MIB < first + len(reports[0]), (first, MIB)
    return "\n".join(lines) + "\n", starts


def fingerprint_line(data, report):
    """The file line (from 1) of the report's fingerprint in `data`, whose
    lines are the body's: its first line of letters and digits after the
    heading, found by the line of the report's own MD5Check (fingerprints of
    one machine start alike)."""
    lines = report.split("\n")
    heading = next(i for i, line in enumerate(lines) if line.rstrip().endswith(":"))
    first = next(i for i in range(heading + 1, len(lines)) if lines[i].strip())
    digest = next(i for i, line in enumerate(lines) if "MD5Check:" in line)
    found = [i + 1 for i, line in enumerate(data.split(b"\n"))
             if lines[digest].strip().encode() in line]
    assert len(found) == 1, (lines[digest], found)
    return found[0] - (digest - first)


def first_body_line(data):
    """The file line of the first line after the mail's header fields."""
    lines = data.split(b"\n")
    start = 1 if lines[0].startswith(b"From ") else 0
    blank = next(i for i in range(start, len(lines)) if lines[i].rstrip(b"\r") == b"")
    return blank + 2


def main(reports_dir, outdir):
    reports = []
    for name in sorted(os.listdir(reports_dir)):
        if name.endswith(".txt"):
            with open(os.path.join(reports_dir, name), encoding="utf-8") as f:
                reports.append(f.read())
    assert len(reports) >= 2
    os.makedirs(outdir, exist_ok=True)
    text, _ = body_with(reports)
    expected = []

    def write(name, data, charset):
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)
        # The independent reader: Python's parser gives the body planted.
        raw = data.split(b"\n", 1)[1] if data.startswith(b"From ") else data
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        body = msg.get_payload(decode=True).decode(charset).replace("\r\n", "\n")
        assert body.rstrip("\n") == text.rstrip("\n"), name  # an mbox ends in an empty line
        lines_kept = msg["Content-Transfer-Encoding"] != "base64"
        for report in reports:
            expected.append((name, fingerprint_line(data, report) if lines_kept
                             else first_body_line(data)))

    msg = new_mail("a long log")
    msg.set_content(text, cte="7bit")
    write("large_7bit.mbox",
          written_mailbox(os.path.join(outdir, "tmp.mbox"), mailbox.mbox, mailbox.mboxMessage,
                          [msg.as_bytes(policy=POLICY.clone(linesep="\n"))]),
          "utf-8")
    os.remove(os.path.join(outdir, "tmp.mbox"))

    msg = new_mail("a long log, quoted-printable")
    msg.set_content(text, cte="quoted-printable")
    write("large_qp.eml", msg.as_bytes(), "utf-8")

    msg = new_mail("a long log, base64")
    msg.set_content(text, cte="base64")
    write("large_base64.eml", msg.as_bytes(), "utf-8")

    msg = new_mail("a long log, UTF-16")
    msg.set_content(text.replace("\n", "\r\n").encode("utf-16"), maintype="text",
                    subtype="plain", params={"charset": "utf-16"})
    write("large_utf16.eml", msg.as_bytes(), "utf-16")

    with open(os.path.join(outdir, "expected.tsv"), "w", encoding="ascii") as f:
        for name, line in expected:
            f.write(f"{name}\t{line}\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
