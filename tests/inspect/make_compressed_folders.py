#!/usr/bin/env python3
"""Mailboxes a support desk keeps compressed whole, as a folder holds them:
rotated mboxes (Inbox.1.gz, Inbox.2.bz2, Inbox.3.xz, Inbox.4.zst, and
Archive.1.gz, large enough to be streamed), a saved
report gzipped, a gzipped mbox broken off, and a text named like a zip; and
backups of many files: a Maildir zipped by Python's zipfile (backup.zip)
and an MH folder by its tarfile (mh.tar.gz), the same mails written by
mailbox.Maildir and mailbox.MH, each read back by zipfile and tarfile.

The mbox is written by Python's mailbox package, three mails, the report in
REPORT_FILE in a base64 attachment of the second; it is compressed by
Python's gzip, bz2 and lzma modules and by the zstd program, and each file
is read back by an independent reader (gzip.open, bz2.open, lzma.open,
zstd -d) to the mbox's bytes before it is used. The broken-off file is
checked to fail gzip.open's read.

Writes the files into OUTDIR and prints their names, one a line; a name
left out (zstd is not installed) is not printed.

Usage: make_compressed_folders.py REPORT_FILE OUTDIR
"""
import bz2
import gzip
import lzma
import mailbox
import os
import random
import shutil
import subprocess
import sys
import tarfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_mails import new_mail  # noqa: E402


def mails(report):
    first = new_mail(subject="Renewal question")
    first.set_content("Hello,\n\nwhen does our licence end?\n\nRegards\n")
    second = new_mail(subject="Licence application")
    second.set_content("Hello,\n\nthe report is attached.\n\nRegards\n")
    second.add_attachment(report.encode("utf-8"), maintype="application",
                          subtype="octet-stream", filename="report.txt")
    third = new_mail(subject="Thanks")
    third.set_content("Thank you, the licence works.\n")
    return first, second, third


def mbox_bytes(report, scratch):
    path = os.path.join(scratch, "Inbox")
    box = mailbox.mbox(path, create=True)
    for msg in mails(report):
        box.add(msg)
    box.close()
    with open(path, "rb") as f:
        data = f.read()
    # Read back by the mailbox package: three mails, the attachment whole.
    back = list(mailbox.mbox(path))
    assert len(back) == 3, len(back)
    part = [p for p in back[1].walk() if p.get_filename() == "report.txt"][0]
    assert part["Content-Transfer-Encoding"] == "base64"
    assert part.get_payload(decode=True) == report.encode("utf-8")
    return data


def write(outdir, name, data):
    with open(os.path.join(outdir, name), "wb") as f:
        f.write(data)
    print(name)


def main():
    report_file, outdir = sys.argv[1], sys.argv[2]
    with open(report_file, encoding="utf-8") as f:
        report = f.read()
    os.makedirs(outdir, exist_ok=True)
    scratch = os.path.join(outdir, ".scratch")
    os.makedirs(scratch, exist_ok=True)
    mbox = mbox_bytes(report, scratch)

    for name, module in (("Inbox.1.gz", gzip), ("Inbox.2.bz2", bz2), ("Inbox.3.xz", lzma)):
        data = module.compress(mbox) if module is not gzip else gzip.compress(mbox, mtime=0)
        with module.open(_saved(scratch, name, data), "rb") as f:
            assert f.read() == mbox, name
        write(outdir, name, data)

    if shutil.which("zstd") is not None:
        plain = _saved(scratch, "Inbox", mbox)
        subprocess.run(["zstd", "-q", "-f", plain, "-o", plain + ".zst"], check=True)
        subprocess.run(["zstd", "-q", "-t", plain + ".zst"], check=True)
        back = subprocess.run(["zstd", "-q", "-d", "-c", plain + ".zst"], check=True,
                              stdout=subprocess.PIPE).stdout
        assert back == mbox
        with open(plain + ".zst", "rb") as f:
            write(outdir, "Inbox.4.zst", f.read())

    # Larger than a file read whole (256 KiB compressed): undone as it is
    # streamed. A photo of random bytes, passed over by its kind, before
    # the mails.
    photo = new_mail(subject="Our server room")
    photo.set_content("Hello,\n\na photo of the machine.\n")
    photo.add_attachment(random.Random(29).randbytes(400 << 10), maintype="image",
                         subtype="png", filename="server.png")
    box = mailbox.mbox(os.path.join(scratch, "Archive"), create=True)
    for msg in (photo,) + mails(report):
        box.add(msg)
    box.close()
    with open(os.path.join(scratch, "Archive"), "rb") as f:
        large = f.read()
    data = gzip.compress(large, mtime=0)
    assert len(data) > 256 << 10
    with gzip.open(_saved(scratch, "Archive.1.gz", data), "rb") as f:
        assert f.read() == large
    assert len(list(mailbox.mbox(os.path.join(scratch, "Archive")))) == 4
    write(outdir, "Archive.1.gz", data)

    # A saved report gzipped: read as the plain text it undoes into.
    data = gzip.compress(report.encode("utf-8"), mtime=0)
    with gzip.open(_saved(scratch, "report.txt.gz", data), "rb") as f:
        assert f.read() == report.encode("utf-8")
    write(outdir, "report.txt.gz", data)

    # Broken off in the middle, as a copy that did not finish leaves it.
    whole = gzip.compress(mbox, mtime=0)
    broken = whole[: len(whole) // 2]
    try:
        with gzip.open(_saved(scratch, "broken.gz", broken), "rb") as f:
            f.read()
        raise AssertionError("gzip reads the broken-off file to its end")
    except EOFError:
        pass
    write(outdir, "Inbox.5.gz", broken)

    # A Maildir zipped, an MH folder in a gzipped tar: each file an entry.
    maildir = mailbox.Maildir(os.path.join(scratch, "Maildir"), create=True)
    mh = mailbox.MH(os.path.join(scratch, "inbox"), create=True)
    for msg in mails(report):
        maildir.add(msg)
        mh.add(msg)
    entries = []
    with zipfile.ZipFile(os.path.join(scratch, "backup.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        for root, _, names in sorted(os.walk(os.path.join(scratch, "Maildir"))):
            for name in sorted(names):
                path = os.path.join(root, name)
                entries.append(os.path.relpath(path, scratch))
                z.write(path, entries[-1])
    with zipfile.ZipFile(os.path.join(scratch, "backup.zip")) as z:
        assert z.testzip() is None and sorted(z.namelist()) == sorted(entries)
        assert sum(report.encode() in z.read(n) for n in z.namelist()) == 0  # in base64 only
    with tarfile.open(os.path.join(scratch, "mh.tar.gz"), "w:gz") as t:
        t.add(os.path.join(scratch, "inbox"), "inbox")
    with tarfile.open(os.path.join(scratch, "mh.tar.gz")) as t:
        assert len([m for m in t.getmembers() if m.isfile() and m.name != "inbox/.mh_sequences"]) == 3
    for name in ("backup.zip", "mh.tar.gz"):
        with open(os.path.join(scratch, name), "rb") as f:
            write(outdir, name, f.read())

    # A text named like a zip: what its bytes are decides, not its name.
    write(outdir, "notes.zip", ("Notes kept by the desk.\n\n" + report).encode("utf-8"))
    shutil.rmtree(scratch)


def _saved(scratch, name, data):
    path = os.path.join(scratch, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


if __name__ == "__main__":
    main()
