#!/usr/bin/env python3
"""Archives as users attach them: written by the real tools (zip, tar, gzip,
bzip2, xz) in a scratch folder, and wrapped in mails by Python's email.

As a module, its writers serve make_mails.py (the mail reader's fixtures).
As a program, it writes one mail per way a report reaches the vendor in an
archive, each holding the report in REPORT_FILE, into OUTDIR, and prints
their names, one a line:

Usage: make_archive_mails.py REPORT_FILE OUTDIR
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_mails import POLICY, new_mail  # noqa: E402

# The tools do not read the environment's locale or options for the files
# they write: the same bytes every run.
TOOL_ENV = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C", "TZ": "UTC"}


class Scratch:
    """A folder to write files into and run the tools in."""

    def __enter__(self):
        self.path = tempfile.mkdtemp()
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.path)

    def put(self, name, data):
        path = os.path.join(self.path, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("utf-8"))
        os.utime(path, (1714989600, 1714989600))
        return name

    def run(self, *command, stdin=None):
        return subprocess.run(command, cwd=self.path, env=TOOL_ENV, check=True, input=stdin,
                              stdout=subprocess.PIPE).stdout

    def read(self, name):
        with open(os.path.join(self.path, name), "rb") as f:
            return f.read()


def zipped(files, password=None, stdin_entry=None):
    """A zip of `files` ((name, bytes) in order) written by Info-ZIP's zip;
    with `stdin_entry`, bytes that zip reads from its standard input last
    (as the entry "-")."""
    with Scratch() as s:
        names = [s.put(name, data) for name, data in files]
        command = ["zip", "-q", "-X", "-D"]
        if password is not None:
            command += ["-P", password]
        command += ["out.zip"] + names
        if stdin_entry is not None:
            command.append("-")
        s.run(*command, stdin=stdin_entry)
        return s.read("out.zip")


def tarred(files, compression=""):
    """A tar of `files` written by GNU tar, compressed with gzip (z), bzip2
    (j) or xz (J), or not."""
    with Scratch() as s:
        names = [s.put(name, data) for name, data in files]
        s.run("tar", "--owner=0", "--group=0", "--numeric-owner", "--format=gnu",
              "-c" + compression + "f", "out.tar", *names)
        return s.read("out.tar")


def compressed(data, tool="gzip"):
    """One file compressed by gzip (without its name and time), bzip2 or xz."""
    with Scratch() as s:
        s.put("file", data)
        return s.run(tool, "-n", "-c", "file") if tool == "gzip" else s.run(tool, "-c", "file")


def with_attachment(subject, data, filename, maintype="application", subtype="octet-stream",
                    body="The logs are attached.\n"):
    msg = new_mail(subject)
    msg.set_content(body)
    msg.add_attachment(data, maintype=maintype, subtype=subtype, filename=filename)
    return msg


def noise(seed, size):
    return random.Random(seed).randbytes(size)


def forwarded_mail(report):
    """A mail as a user saves it (.eml) and zips it."""
    inner = new_mail("Saved report")
    inner.set_content("Here it is:\n\n" + report)
    return inner.as_bytes()


def mails(report):
    """(file name, mail bytes): every way an archive brings the report."""
    rep = report.encode("utf-8")
    rows = [
        ("zip.eml", with_attachment(
            "zip", zipped([("report.txt", rep), ("photo.jpg", noise(1, 20000))]),
            "logs.zip", "application", "zip")),
        ("zip_outlook.eml", with_attachment(
            "zip from Outlook", zipped([("logs/report.txt", rep)]), "logs.zip",
            "application", "x-zip-compressed")),
        ("tar.eml", with_attachment("tar", tarred([("report.txt", rep)]), "logs.tar",
                                    "application", "x-tar")),
        ("tar_gz.eml", with_attachment("tar.gz", tarred([("report.txt", rep)], "z"),
                                       "logs.tar.gz")),
        ("tgz.eml", with_attachment("tgz", tarred([("report.txt", rep)], "z"), "logs.tgz",
                                    "application", "x-compressed-tar")),
        ("gz.eml", with_attachment("gz", compressed(rep), "report.txt.gz", "application",
                                   "gzip")),
        ("tar_bz2.eml", with_attachment("tar.bz2", tarred([("report.txt", rep)], "j"),
                                        "logs.tar.bz2", "application", "x-bzip2")),
        ("tar_xz.eml", with_attachment("tar.xz", tarred([("report.txt", rep)], "J"),
                                       "logs.tar.xz", "application", "x-xz")),
        ("nested.eml", with_attachment(
            "zip in a zip", zipped([("inner.zip", zipped([("report.txt", rep)]))]),
            "outer.zip", "application", "zip")),
        ("eml_in_zip.eml", with_attachment(
            "saved mail", zipped([("saved.eml", forwarded_mail(report))]), "mail.zip",
            "application", "zip")),
        # Not found, and named: an encrypted entry; a part of a kind no
        # container reads, beside the report in the body.
        ("encrypted.eml", with_attachment(
            "encrypted zip", zipped([("report.txt", rep)], password="secret"), "secret.zip",
            "application", "zip")),
        ("kinds.eml", with_attachment("a dump beside the report", noise(5, 3000), "dump.bin",
                                      body="Here it is:\n\n" + report)),
    ]
    return [(name, msg.as_bytes()) for name, msg in rows]


def reader_cases(add, Case, report):
    """The mail reader's fixtures (make_mails.py): what each archive gives,
    texts and unread parts in order."""
    rep = report.encode("utf-8")
    note = "See the report.\n"

    msg = with_attachment("zip", zipped([("report.txt", rep), ("notes/readme.txt", note),
                                         ("photo.jpg", noise(1, 20000)), ("empty.log", b""),
                                         ("core.dat", noise(2, 3000))]),
                          "logs.zip", "application", "zip")
    c = Case("archive_zip.eml")
    c.kind("mail")
    c.text("The logs are attached.\n")
    c.text(report, filename="logs.zip: report.txt")
    c.text(note, filename="logs.zip: notes/readme.txt")
    c.unread("not_read", "logs.zip: core.dat")  # no image: named
    add(c, msg.as_bytes())

    for name, data, filename, subtype in (
            ("archive_tar.eml", tarred([("report.txt", rep)]), "logs.tar", "x-tar"),
            ("archive_tar_gz.eml", tarred([("report.txt", rep)], "z"), "logs.tar.gz",
             "octet-stream"),
            ("archive_gz.eml", compressed(rep), "report.txt.gz", "gzip")):
        msg = with_attachment(name, data, filename, "application", subtype)
        c = Case(name)
        c.kind("mail")
        c.text("The logs are attached.\n")
        c.text(report, filename=filename + ": report.txt")
        add(c, msg.as_bytes())

    # A compressed file that starts with a tar's end (512 zeros) is no tar:
    # the report after the zeros is read; a compressed file of zeros alone
    # is named, not read as an empty tar.
    nuls = b"\0" * 512
    msg = with_attachment("zeros first", compressed(nuls + rep), "report.txt.gz", "application",
                          "gzip")
    c = Case("archive_gz_zeros_first.eml")
    c.kind("mail")
    c.text("The logs are attached.\n")
    c.text((nuls + rep).decode("utf-8"), filename="report.txt.gz: report.txt")
    add(c, msg.as_bytes())
    msg = with_attachment("zeros", compressed(bytes(1 << 20)), "zeros.gz", "application", "gzip")
    c = Case("archive_gz_zeros.eml")
    c.kind("mail")
    c.text("The logs are attached.\n")
    c.unread("not_read", "zeros.gz: zeros")
    add(c, msg.as_bytes())

    # An archive in an archive, the inner one larger than is looked at
    # first, so that it is read from the outer one as it comes; a mail
    # saved in a zip is a forwarded mail.
    inner = tarred([("screen.png", noise(3, 200000)), ("report.txt", rep)], "z")
    saved = new_mail("Saved report")
    saved.set_content("Here it is:\n\n" + report)
    msg = with_attachment("nested", zipped([("logs.tar.gz", inner),
                                           ("saved.eml", saved.as_bytes())]),
                          "bundle.zip", "application", "x-zip-compressed")
    c = Case("archive_nested.eml")
    c.kind("mail")
    c.text("The logs are attached.\n")
    c.text(report, filename="bundle.zip: logs.tar.gz: report.txt")
    c.text("Here it is:\n\n" + report, depth=1)
    add(c, msg.as_bytes())

    # Zips within zips: three levels are read, the fourth is named.
    data = zipped([("report.txt", rep)])
    for level in (4, 3, 2):
        data = zipped([(f"level{level}.zip", data)])
    msg = with_attachment("deep", data, "level1.zip", "application", "zip")
    c = Case("archive_too_deep.eml")
    c.kind("mail")
    c.text("The logs are attached.\n")
    c.unread("too_deep", "level1.zip: level2.zip: level3.zip: level4.zip")
    add(c, msg.as_bytes())

    # An encrypted entry is named; the entry beside it is read.
    msg = with_attachment("encrypted", zipped([("report.txt", rep)], password="secret"),
                          "secret.zip", "application", "zip")
    c = Case("archive_encrypted.eml")
    c.kind("mail")
    c.text("The logs are attached.\n")
    c.unread("encrypted", "secret.zip: report.txt")
    add(c, msg.as_bytes())

    # A zip bomb: the report before it is read; the bomb, of no text, is
    # named by its kind and passed over without being inflated.
    msg = with_attachment("bomb", zipped([("report.txt", rep)], stdin_entry=bytes(260 << 20)),
                          "bomb.zip", "application", "zip")
    c = Case("archive_bomb.eml")
    c.kind("mail")
    c.text("The logs are attached.\n")
    c.text(report, filename="bomb.zip: report.txt")
    c.unread("not_read", "bomb.zip: -")
    add(c, msg.as_bytes())

    # Bombs side by side, each small (a gzip of a gzip of zeros) and each
    # within the limit of one attachment: together they share the work
    # allowed for the file, so the first is read to its limit and the rest
    # is named, not read again and again.
    bomb = compressed(compressed(bytes(260 << 20)))
    msg = new_mail("bombs")
    msg.set_content("The logs are attached.\n")
    for name in ("one.gz", "two.gz", "three.gz"):
        msg.add_attachment(bomb, maintype="application", subtype="gzip", filename=name)
    c = Case("archive_bombs.eml")
    c.kind("mail")
    c.text("The logs are attached.\n")
    c.unread("over_format_limit", "one.gz: expands to more than 256 MiB")
    spent = "the work allowed for one file is spent (16 times its size, 256 MiB at least)"
    c.unread("over_format_limit", "two.gz: and what follows it: " + spent)
    c.unread("over_format_limit", "three.gz: " + spent)
    add(c, msg.as_bytes())

    # A zip cut short, as a mail program that gave up writes it.
    data = zipped([("report.txt", rep), ("more.txt", noise(4, 5000).hex())])
    msg = with_attachment("cut", data[:len(data) // 2], "cut.zip", "application", "zip")
    c = Case("archive_cut.eml")
    c.kind("mail")
    c.text("The logs are attached.\n")
    c.text(report, filename="cut.zip: report.txt")
    c.unread("undecodable", "cut.zip: more.txt: ZIP decompression failed (-5)")
    add(c, msg.as_bytes())

    # Parts no container holds: named unread, unless they are of the kinds
    # passed over by design (a detached signature, media, a font); a
    # document is named as one not read yet.
    msg = new_mail("kinds")
    msg.set_content("Attached.\n")
    msg.add_attachment(noise(5, 3000), maintype="application", subtype="octet-stream",
                       filename="dump.bin")
    msg.add_attachment(noise(6, 300), maintype="application", subtype="x-custom")
    msg.add_attachment(b"-----BEGIN PGP SIGNATURE-----\n\n-----END PGP SIGNATURE-----\n",
                       maintype="application", subtype="pgp-signature", filename="signature.asc")
    msg.add_attachment(noise(7, 3000), maintype="application", subtype="octet-stream",
                       filename="scan.pdf")
    msg.add_attachment(noise(8, 3000), maintype="audio", subtype="mpeg", filename="call.mp3")
    msg.add_attachment(noise(9, 3000), maintype="font", subtype="woff")
    msg.add_attachment(noise(10, 3000), maintype="application",
                       subtype="vnd.openxmlformats-officedocument.wordprocessingml.document",
                       filename="letter.docx")
    c = Case("kinds_not_read.eml")
    c.kind("mail")
    c.text("Attached.\n")
    c.unread("not_read", "dump.bin")
    c.unread("not_read", "application/x-custom")
    c.unread("document_not_read", "scan.pdf")
    c.unread("document_not_read", "letter.docx")
    add(c, msg.as_bytes())


def main(report_file, outdir):
    with open(report_file, encoding="utf-8") as f:
        report = f.read()
    os.makedirs(outdir, exist_ok=True)
    for name, data in mails(report):
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)
        print(name)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: make_archive_mails.py REPORT_FILE OUTDIR")
    main(sys.argv[1], sys.argv[2])
