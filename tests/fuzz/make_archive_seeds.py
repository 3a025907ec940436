#!/usr/bin/env python3
"""Writes the seeds of fuzz_archive_entries into OUTDIR: small archives that
zip, tar, gzip, bzip2 and xz write (tests/inspect/make_archive_mails.py's
writers), nested, encrypted and holding a saved mail. scripts/fuzz.sh runs it
before the fuzzer.

Usage: make_archive_seeds.py OUTDIR
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "inspect"))
from make_archive_mails import compressed, forwarded_mail, tarred, zipped  # noqa: E402
from make_mails import REPORT  # noqa: E402


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    rep = REPORT.encode()
    seeds = {
        "plain.zip": zipped([("report.txt", rep), ("notes/a.txt", b"note\n")]),
        "encrypted.zip": zipped([("report.txt", rep)], password="secret"),
        "mail.zip": zipped([("saved.eml", forwarded_mail(REPORT))]),
        "nested.zip": zipped([("inner.tar.gz", tarred([("report.txt", rep)], "z"))]),
        "plain.tar": tarred([("report.txt", rep)]),
        "logs.tar.gz": tarred([("report.txt", rep)], "z"),
        "logs.tar.bz2": tarred([("report.txt", rep)], "j"),
        "logs.tar.xz": tarred([("report.txt", rep)], "J"),
        "report.txt.gz": compressed(rep),
        # A compressed file that starts as a tar ends (512 zeros), and one
        # of zeros alone: neither is a tar.
        "zeros_first.txt.gz": compressed(bytes(512) + rep),
        "zeros.gz": compressed(bytes(64 << 10)),
    }
    for name, data in seeds.items():
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_archive_seeds.py OUTDIR")
    main(sys.argv[1])
