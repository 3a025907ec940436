#!/usr/bin/env python3
"""Writes the seeds of fuzz_mail_reader into tests/fuzz/seeds/mail_reader/:
the small fixtures of the mail reader's tests (tests/inspect/make_mails.py),
written by Python's email and mailbox packages, and Outlook items: a .msg and
TNEF that Outlook and Exchange wrote (tests/inspect/fixtures/outlook/), and
a mail that carries that TNEF as winmail.dat; and, where openssl is
installed, an opaque S/MIME signed mail and an encrypted one. The fuzzer takes the first
byte of an input for the size of the chunks it feeds, so each seed starts
with one.

Usage: make_mail_seeds.py
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "inspect"))
import make_mails  # noqa: E402

LARGEST_SEED = 8000


def main():
    seeds = os.path.join(HERE, "seeds", "mail_reader")
    shutil.rmtree(seeds, ignore_errors=True)
    os.makedirs(seeds)
    with tempfile.TemporaryDirectory() as directory:
        make_mails.main(directory)
        with open(os.path.join(directory, "cases"), encoding="ascii") as f:
            names = f.read().split()
        for index, name in enumerate(names):
            with open(os.path.join(directory, name), "rb") as f:
                data = f.read()
            # A bomb is small, and would make every run inflate 256 MiB.
            if len(data) <= LARGEST_SEED and "bomb" not in name:
                with open(os.path.join(seeds, name), "wb") as f:
                    f.write(bytes([index % 17]) + data)
    outlook = os.path.join(HERE, "..", "inspect", "fixtures", "outlook")
    for index, name in enumerate(["plain_uc_unsent.msg", "rtf.tnef"]):
        with open(os.path.join(outlook, name), "rb") as f:
            data = f.read()
        with open(os.path.join(seeds, name), "wb") as f:
            f.write(bytes([index * 5]) + data)
    mail = make_mails.new_mail(subject="Outlook's rich text")
    mail.set_content("See the attachment.\n")
    mail.add_attachment(data, maintype="application", subtype="ms-tnef", filename="winmail.dat")
    with open(os.path.join(seeds, "winmail.eml"), "wb") as f:
        f.write(bytes([3]) + mail.as_bytes(policy=make_mails.POLICY))
    outlook_cases(seeds)
    if shutil.which("openssl"):
        smime(seeds)


def outlook_cases(seeds):
    """TNEF made here for the reader's corners: a body written in HTML
    beside a plain one of one line, bodies in EBCDIC (code page 37), and
    items refused for their depth before one that is read."""
    from make_outlook import tnef_attribute, tnef_props  # noqa: E402
    start = struct.pack("<IH", 0x223E9F78, 1)

    def tnef(body, attachments):
        out = start + (tnef_attribute(1, 0x0002800C, body) if body else b"")
        for attachment in attachments:
            out += tnef_attribute(2, 0x00069002, bytes(14))
            out += tnef_attribute(2, 0x0006800F, attachment)
        return out

    deep = tnef(b"too deep", [])
    for _ in range(10):
        deep = tnef(b"", [deep])
    cases = {
        "native_html.tnef": start + tnef_attribute(1, 0x00069003, tnef_props([
            (0x10160003, 3), (0x1000001E, b"See below."),
            (0x10130102, b"<meta charset=utf-16><p>MD5Check: 0123</p>")])),
        "cp037_body.tnef": start + tnef_attribute(1, 0x00069007, struct.pack("<II", 37, 0))
        + tnef_attribute(1, 0x0002800C, b"report")
        + tnef_attribute(1, 0x00069003, tnef_props([(0x3FDE0003, 37), (0x1000001E, b"report")])),
        "refused_then_read.tnef": tnef(b"top", [deep, deep, tnef(b"", [tnef(b"report", [])])]),
    }
    for name, data in cases.items():
        with open(os.path.join(seeds, name), "wb") as f:
            f.write(bytes([7]) + data)


def smime(seeds):
    with tempfile.TemporaryDirectory() as work:
        def openssl(*arguments):
            subprocess.run(["openssl", *arguments], cwd=work, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(work, "content.txt"), "wb") as f:
            f.write(b"Content-Type: text/plain\r\n\r\nThe current host fingerprint\r\n")
        openssl("req", "-x509", "-newkey", "rsa:1024", "-nodes", "-keyout", "key.pem",
                "-out", "cert.pem", "-days", "2", "-subj", "/CN=seed")
        headers = ["-from", "a@example.org", "-subject", "seed"]
        openssl("cms", "-sign", "-nodetach", "-in", "content.txt", "-signer", "cert.pem",
                "-inkey", "key.pem", *headers, "-out", "signed.eml")
        openssl("cms", "-encrypt", "-aes128", "-in", "content.txt", *headers,
                "-out", "encrypted.eml", "cert.pem")
        for index, name in enumerate(["signed.eml", "encrypted.eml"]):
            with open(os.path.join(work, name), "rb") as f:
                data = f.read()
            with open(os.path.join(seeds, "smime_" + name), "wb") as f:
                f.write(bytes([index * 11]) + data)


if __name__ == "__main__":
    main()
