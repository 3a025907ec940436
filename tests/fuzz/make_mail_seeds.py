#!/usr/bin/env python3
"""Writes the seeds of fuzz_mail_reader into tests/fuzz/seeds/mail_reader/:
the small fixtures of the mail reader's tests (tests/inspect/make_mails.py),
written by Python's email and mailbox packages. The fuzzer takes the first
byte of an input for the size of the chunks it feeds, so each seed starts
with one.

Usage: make_mail_seeds.py
"""
import os
import shutil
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
            if len(data) <= LARGEST_SEED:
                with open(os.path.join(seeds, name), "wb") as f:
                    f.write(bytes([index % 17]) + data)


if __name__ == "__main__":
    main()
