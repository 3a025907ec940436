#!/usr/bin/env python3
"""The third-party notices of a shipped program, made from its link map.

    third_party_notices.py --map PROGRAM.map --program NAME --version V
        --table packaging/third-party.tsv --ours DIR... [--header FILE...]
        --notices OUT [--relink-kit OUT.o --compiler CXX --offer-contact TEXT]
        [--deb-copyright OUT --vendor NAME --year YEAR --contact TEXT]

Every file the linker took (an object, or an archive a member was taken
from) that is not the project's own is traced to the Debian package that
installed it (dpkg -S), or to the Debian source package a cross-built
library came from (LIBRARY.source beside it: "PACKAGE VERSION", with the
source's debian/copyright in PREFIX/share/doc/PACKAGE/copyright). Each such
package must be in the table with its licence; the notices hold each one's
copyright file whole. Header-only libraries compiled in are named with
--header. So a library added later cannot ship without its notice: an
unknown one stops the build.

A library the table marks "relink" (the LGPL's C library of a static Linux
program) may be linked only when the program's receiver can link it again
with a modified library: --relink-kit writes the rest of the program as one
relocatable object (every input but the relink libraries and the startup
files and libgcc that the compiler adds itself), and the notices say how to
link it and where the library's source is to be had.
"""

import argparse
import os
import re
import subprocess
import sys
import textwrap


def fail(message):
    sys.exit("third_party_notices: " + message)


def read_table(path):
    table = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 3 or fields[2] not in ("static", "relink"):
                fail("%s:%d: want PACKAGE<TAB>LICENCE<TAB>static|relink" % (path, number))
            table[fields[0]] = (fields[1], fields[2])
    return table


def read_map(path):
    """The files a GNU ld map says were linked, in the order they were loaded:
    objects, and archives from which at least one member was taken."""
    loaded, members = [], set()
    in_members = False
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("Archive member included"):
                in_members = True
                continue
            # The section lists "ARCHIVE(MEMBER)" at the margin, each followed
            # by an indented reference; the next section's heading ends it.
            if in_members and line and not line[0].isspace():
                match = re.match(r"^(.+?)\((.+)\)$", line)
                if match:
                    members.add(os.path.normpath(match.group(1)))
                else:
                    in_members = False
            match = re.match(r"^LOAD (.+)$", line)
            # "linker stubs", "dll stuff": the linker's own inputs, no files.
            if match and not (" " in match.group(1) and "/" not in match.group(1)):
                if not os.path.exists(match.group(1)):
                    fail("%s names %s, which is not there: run this where the program was "
                         "linked" % (path, match.group(1)))
                loaded.append(os.path.normpath(match.group(1)))
    linked = []
    for path in loaded:
        if path.endswith(".a") and path not in members:
            continue
        if path not in linked:
            linked.append(path)
    return linked


def is_ours(path, ours):
    real = os.path.realpath(path)
    return any(real == d or real.startswith(d + os.sep) for d in ours)


def dpkg_owners(paths):
    """The package of each path (without its architecture), by dpkg -S."""
    candidates = {}
    for path in paths:
        forms = {os.path.normpath(path), os.path.realpath(path)}
        for form in list(forms):
            if form.startswith("/usr/lib/"):
                forms.add(form[len("/usr"):])
            elif form.startswith("/lib/"):
                forms.add("/usr" + form)
        candidates[path] = forms
    every = sorted(set().union(*candidates.values())) if candidates else []
    owner_of = {}
    if every:
        result = subprocess.run(["dpkg", "-S"] + every, capture_output=True, text=True)
        for line in result.stdout.splitlines():
            packages, _, file = line.partition(": ")
            if "diversion" in packages or not file:
                continue
            owner_of[file] = packages.split(",")[0].strip().split(":")[0]
    owners = {}
    for path, forms in candidates.items():
        for form in forms:
            if form in owner_of:
                owners[path] = owner_of[form]
                break
    return owners


def package_version(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Version}\\n", package],
                            capture_output=True, text=True)
    versions = result.stdout.split()
    return versions[0] if versions else "unknown"


class Library:
    def __init__(self, package, version, copyright_file):
        self.package = package
        self.version = version
        self.copyright_file = copyright_file
        self.files = []
        self.licence = None
        self.linking = None


def trace(paths, ours, table):
    """The libraries the paths come from, in the order first met."""
    theirs = [p for p in paths if not is_ours(p, ours)]
    libraries = {}
    by_path = {}
    unsourced = []
    for path in theirs:
        sidecar = path + ".source"
        if os.path.isfile(sidecar):
            with open(sidecar, encoding="utf-8") as f:
                fields = f.read().split()
            if len(fields) != 2:
                fail("%s: want 'PACKAGE VERSION'" % sidecar)
            prefix = os.path.dirname(os.path.dirname(path))
            by_path[path] = (fields[0], fields[1],
                             os.path.join(prefix, "share", "doc", fields[0], "copyright"))
        else:
            unsourced.append(path)
    owners = dpkg_owners(unsourced)
    for path in unsourced:
        if path not in owners:
            fail("no package is known for %s: a library linked into a shipped program needs "
                 "its notice; install it from a Debian package, or cross-build it with its "
                 "%s.source and copyright" % (path, os.path.basename(path)))
        package = owners[path]
        by_path[path] = (package, package_version(package),
                         os.path.join("/usr/share/doc", package, "copyright"))
    for path in theirs:
        package, version, copyright_file = by_path[path]
        if package not in libraries:
            libraries[package] = Library(package, version, copyright_file)
        libraries[package].files.append(path)
    for library in libraries.values():
        if library.package not in table:
            fail("%s (from %s) is linked, and packaging/third-party.tsv has no licence for it: "
                 "decide whether a proprietary download may carry it, then add it"
                 % (library.package, ", ".join(library.files)))
        library.licence, library.linking = table[library.package]
        if not os.path.isfile(library.copyright_file):
            fail("%s is linked, but its copyright file %s is missing"
                 % (library.package, library.copyright_file))
    return list(libraries.values())


DRIVER_FILE = re.compile(r"^(crt[^/]*\.o|libgcc(_eh|_s)?\.a)$")


def write_relink_kit(output, compiler, linked, relink_files):
    kept = [p for p in linked
            if p not in relink_files and not DRIVER_FILE.match(os.path.basename(p))]
    objects = [p for p in kept if not p.endswith(".a")]
    archives = [p for p in kept if p.endswith(".a")]
    command = [compiler, "-r", "-nostdlib", "-Wl,-S", "-o", output] + objects
    if archives:
        command += ["-Wl,--start-group"] + archives + ["-Wl,--end-group"]
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        fail("the relink kit does not link: %s\n%s" % (" ".join(command), result.stderr))


RELINK_TEXT = """\
Linking {program} again with another C library
{rule}

{program} is linked statically with the GNU C Library ({packages}),
which is under the GNU Lesser General Public License, version 2.1 or later
(its text is in the C library's notice below). As that licence provides, you may
link {program} again with a modified version of the library:

  {dir}/{program}.o
      the rest of the program (its own code and every other library
      named here), as one relocatable object
  {dir}/relink.sh
      links it with the C library of the compiler it runs:
      sh {dir}/relink.sh [COMPILER OPTIONS...]

The complete source of the C library linked into {program} is Debian's
source package glibc, version {version}, as published by the Debian
project. For three years from the day you received {program}, {contact}
will also give you a copy of that source on request, for no more than the
cost of making and sending it.
"""


def rewrap(text):
    """Paragraphs of prose filled again to 76 columns once the names are in;
    indented lines (the list of files) are kept as they stand."""
    out = []
    for paragraph in text.split("\n\n"):
        if paragraph.startswith((" ", "Linking")):
            out.append(paragraph)
        else:
            out.append(textwrap.fill(" ".join(paragraph.split()), 76, break_on_hyphens=False))
    return "\n\n".join(out)


def notices_text(args, libraries, relink):
    rule = "=" * 76
    lines = ["Third-party notices: %s %s" % (args.program, args.version), rule, "",
             "%s holds code of the libraries below, each under its own licence." % args.program,
             "This list is made from the program's link map when it is built. For",
             "each library: the Debian package it comes from, its version, its",
             "licence, and then, in full, the package's copyright file.", ""]
    width = max(len(l.package) for l in libraries) if libraries else 0
    for library in libraries:
        lines.append("  %-*s  %-24s  %s" % (width, library.package, library.version,
                                             library.licence))
    lines.append("")
    if relink:
        lines.append(rewrap(RELINK_TEXT.format(
            program=args.program, rule="-" * 76, dir=args.relink_dir,
            packages=", ".join("%s %s" % (l.package, l.version) for l in relink),
            version=relink[0].version,
            contact=args.offer_contact or "the vendor")))
    for library in libraries:
        lines += [rule, "%s %s: %s" % (library.package, library.version, library.licence),
                  "Linked: " + ", ".join(os.path.basename(f) for f in library.files), rule, ""]
        with open(library.copyright_file, encoding="utf-8", errors="replace") as f:
            lines.append(f.read().rstrip("\n"))
        lines.append("")
    return "\n".join(lines) + "\n"


def debian_paragraph_text(text):
    """Free text as the body of a field of Debian's copyright format."""
    out = []
    for line in text.rstrip("\n").split("\n"):
        line = line.rstrip()
        out.append(" " + line if line else " .")
    return "\n".join(out)


def deb_copyright_text(args, libraries):
    licences = []
    for library in libraries:
        if library.licence not in licences:
            licences.append(library.licence)
    paragraphs = [
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "Upstream-Name: %s\nUpstream-Contact: %s\n"
        "Comment: usr/bin/%s is linked statically with the libraries named in the\n"
        " second paragraph; each License paragraph below holds the copyright file of\n"
        " the Debian package those libraries come from, in full."
        % (args.program, args.contact, args.program),
        "Files: *\nCopyright: %s %s\nLicense: proprietary\n"
        " For the internal use of %s and its staff. Not for distribution to\n"
        " licensees or anyone else." % (args.year, args.vendor, args.vendor),
        "Files: usr/bin/%s\nCopyright: %s %s\n%s\nLicense: proprietary and %s"
        % (args.program, args.year, args.vendor,
           "\n".join(" %s %s: see License: %s" % (l.package, l.version, l.licence)
                     for l in libraries),
           " and ".join(licences)),
    ]
    for licence in licences:
        texts = []
        for library in libraries:
            if library.licence != licence:
                continue
            with open(library.copyright_file, encoding="utf-8", errors="replace") as f:
                texts.append("%s %s (%s):\n\n%s" % (library.package, library.version,
                                                    ", ".join(os.path.basename(p)
                                                              for p in library.files),
                                                    f.read()))
        paragraphs.append("License: %s\n%s" % (licence,
                                               debian_paragraph_text("\n\n".join(texts))))
    return "\n\n".join(paragraphs) + "\n"


def write(path, text):
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    os.replace(temporary, path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--map", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--table", required=True)
    parser.add_argument("--ours", action="append", default=[])
    parser.add_argument("--header", action="append", default=[])
    parser.add_argument("--notices", required=True)
    parser.add_argument("--relink-kit")
    parser.add_argument("--compiler")
    parser.add_argument("--relink-dir", default="relink")
    parser.add_argument("--offer-contact")
    parser.add_argument("--deb-copyright")
    parser.add_argument("--vendor")
    parser.add_argument("--year")
    parser.add_argument("--contact")
    parser.add_argument("--crlf", action="store_true",
                        help="write the notices with CR LF line ends (for Windows)")
    args = parser.parse_args()

    table = read_table(args.table)
    ours = [os.path.realpath(d) for d in args.ours]
    linked = read_map(args.map)
    if not linked:
        fail("%s names no linked file: is it a GNU ld map?" % args.map)
    for header in args.header:
        if not os.path.exists(header):
            fail("no such header or folder of headers: %s" % header)
    libraries = trace(linked + args.header, ours, table)
    relink = [l for l in libraries if l.linking == "relink"]
    if relink and not args.relink_kit:
        fail("%s links %s, whose licence lets a proprietary download carry it only with a "
             "relink kit; none is made for this build"
             % (args.program, ", ".join(l.package for l in relink)))
    if args.relink_kit:
        if not args.compiler:
            fail("--relink-kit needs --compiler")
        relink_files = {f for l in relink for f in l.files}
        write_relink_kit(args.relink_kit, args.compiler, linked, relink_files)
    text = notices_text(args, libraries, relink)
    if args.crlf:
        text = text.replace("\r\n", "\n").replace("\n", "\r\n")
    write(args.notices, text)
    if args.deb_copyright:
        if not (args.vendor and args.year and args.contact):
            fail("--deb-copyright needs --vendor, --year and --contact")
        write(args.deb_copyright, deb_copyright_text(args, libraries))


if __name__ == "__main__":
    main()
