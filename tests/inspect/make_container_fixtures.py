#!/usr/bin/env python3
"""Writes the archives and S/MIME structures that container_test.cpp reads
through the mail room's containers, each with a real writer: Python's
zipfile, tarfile, gzip, bz2 and lzma, and openssl for CMS.

  make_container_fixtures.py OUTDIR

The one file not written as it comes from its writer, encrypted.zip (Python
writes no encrypted zip), is a stored zip whose first entry is marked
encrypted; Python's zipfile must then refuse that entry for want of a
password and read the next one, or the script fails.
"""

import bz2
import email.message
import gzip
import io
import lzma
import os
import subprocess
import sys
import tarfile
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUTLOOK_ITEM = os.path.join(HERE, "fixtures", "outlook", "plain_uc_unsent.msg")


def zip_bytes(entries, compression=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression) as archive:
        for name, data in entries:
            if data is None:
                archive.writestr(zipfile.ZipInfo(name), b"")  # a folder: name ends in "/"
            else:
                archive.writestr(name, data)
    return out.getvalue()


def mail_bytes():
    message = email.message.EmailMessage()
    message["From"] = "Licensee <licensee@example.org>"
    message["Subject"] = "zipped mail"
    message.set_content("mail text\n")
    return bytes(message)


def write(out, name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def read_back(out, name):
    with open(os.path.join(out, name), "rb") as f:
        return f.read()


def encrypted_zip():
    data = zip_bytes([("secret.txt", b"secret text\n"), ("plain.txt", b"plain text\n")],
                     zipfile.ZIP_STORED)
    # Bit 0 of the general purpose flags, in the local header (offset 6) and
    # in the central directory's entry (offset 8) of the first entry.
    patched = bytearray(data)
    local = patched.find(b"PK\x03\x04")
    central = patched.find(b"PK\x01\x02")
    patched[local + 6] |= 1
    patched[central + 8] |= 1
    with zipfile.ZipFile(io.BytesIO(bytes(patched))) as archive:
        try:
            archive.read("secret.txt")
            sys.exit("encrypted.zip: zipfile read the entry marked encrypted")
        except RuntimeError as refused:
            if "encrypted" not in str(refused):
                raise
        if archive.read("plain.txt") != b"plain text\n":
            sys.exit("encrypted.zip: zipfile does not read the entry after it")
    return bytes(patched)


def bomb_zip():
    # More than the container expands of one attachment (256 MiB), in a
    # few hundred kB: twice, as bytes that are no text (passed over by
    # their kind without being inflated), then as text (held to the part
    # size limit, then inflated to the expansion limit).
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, byte in (("zeros.bin", b"\0"), ("spaces.txt", b" ")):
            with archive.open(name, "w", force_zip64=True) as entry:
                chunk = byte * (1 << 20)
                for _ in range(300):
                    entry.write(chunk)
        archive.writestr("after.txt", b"after the bomb\n")
    return out.getvalue()


def nested_zip(depth):
    """nested.zip holds t0.txt and n1.zip, which holds t1.txt and n2.zip..."""
    inner = zip_bytes([("t%d.txt" % depth, b"text at %d\n" % depth)])
    for level in range(depth - 1, -1, -1):
        inner = zip_bytes([("t%d.txt" % level, b"text at %d\n" % level),
                           ("n%d.zip" % (level + 1), inner)])
    return inner


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def smime(out):
    content = b"Content-Type: text/plain\r\n\r\nsigned text\r\n"
    with tempfile.TemporaryDirectory() as work:
        key = os.path.join(work, "key.pem")
        cert = os.path.join(work, "cert.pem")
        source = os.path.join(work, "content.txt")
        with open(source, "wb") as f:
            f.write(content)
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=desk", "-days",
                "1", "-keyout", key, "-out", cert)
        der = ["-binary", "-in", source, "-outform", "DER"]
        openssl("cms", "-sign", "-nodetach", "-signer", cert, "-inkey", key, *der, "-out",
                os.path.join(out, "signed.p7m"))
        openssl("cms", "-sign", "-signer", cert, "-inkey", key, *der, "-out",
                os.path.join(out, "detached.p7s"))
        openssl("cms", "-encrypt", "-aes256", *der, "-out", os.path.join(out, "enveloped.p7m"),
                cert)
        openssl("cms", "-data_create", *der, "-out", os.path.join(out, "data.p7m"))
        openssl("cms", "-digest_create", *der, "-out", os.path.join(out, "digested.p7m"))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with open(OUTLOOK_ITEM, "rb") as f:
        item = f.read()
    write(out, "texts.zip", zip_bytes([
        ("folder/", None),
        ("folder/report.txt", b"zip text\n"),
        ("empty.txt", b""),
        ("photo.jpg", b"\xFF\xD8\xFF\xE0" + os.urandom(5000)),  # a JPEG's start
        ("blob.bin", b"\x00\x01\x02\xff" * 2000),
        ("note.eml", mail_bytes()),
        ("item.msg", item),
    ]))
    # A request form as RTF (no RTF writer is at hand: a word processor's
    # simplest), and documents, one of them a zip itself.
    docx = zip_bytes([("word/document.xml", b"<w:document><w:t>report</w:t></w:document>")])
    write(out, "forms.zip", zip_bytes([
        ("form.rtf", b"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\r\nrtf text\\par\r\n}"),
        ("request.docx", docx),
        ("scan.PDF", b"%PDF-1.4\n" + os.urandom(3000)),
    ]))
    with zipfile.ZipFile(io.BytesIO(read_back(out, "forms.zip"))) as archive:
        if archive.namelist() != ["form.rtf", "request.docx", "scan.PDF"]:
            sys.exit("forms.zip: zipfile reads other entries")
    tar = io.BytesIO()
    with tarfile.open(fileobj=tar, mode="w:gz") as archive:
        data = b"tar text\n"
        info = tarfile.TarInfo("inner.txt")
        info.size = len(data)
        archive.addfile(info, io.BytesIO(data))
    write(out, "texts.tgz", tar.getvalue())
    write(out, "note.txt.gz", gzip.compress(b"gz text\n"))
    write(out, "note.txt.bz2", bz2.compress(b"bz2 text\n"))
    write(out, "note.txt.xz", lzma.compress(b"xz text\n"))
    write(out, "nested.zip", nested_zip(3))
    write(out, "encrypted.zip", encrypted_zip())
    write(out, "bomb.zip", bomb_zip())
    texts = zip_bytes([("first.txt", b"first text\n"), ("second.txt", b"second text\n" * 100)],
                      zipfile.ZIP_STORED)
    # Cut within the second entry's data: the first is read, then the break named.
    write(out, "corrupt.zip", texts[:texts.find(b"second.txt") + 400])
    smime(out)


if __name__ == "__main__":
    main()
