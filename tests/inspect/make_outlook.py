#!/usr/bin/env python3
"""Writes Outlook fixtures with planted reports into OUTDIR: .msg files (a
compound file holding [MS-OXMSG] properties) and TNEF files ([MS-OXTNEF]),
with a plain body, an HTML body, compressed RTF, an attachment, embedded
messages. Before a file is kept, an independent reader reads it: msgconvert
(libemail-outlook-message-perl) each .msg, tnef each TNEF file; the script
fails when that reader does not find what was planted.

What our reader should find in each file is written next to it as
NAME.expect, one fact a line:

  equal PATH HEX      the value at PATH is the UTF-8 text HEX
  contains PATH HEX   the value at PATH contains HEX
  problem REASON      a problem, at any depth, in order (outlook_problem_names.h)

PATH names a field of the message: subject, sender_name, sender_address,
message_id, in_reply_to, body_text, body_html, rtf_text, rtf_html, and
attachment.N.name / .mime_type / .bytes, attachment.N.message.FIELD.

With --reports INDIR, it writes instead an archive of Outlook items in
which the program's own reports are planted (INDIR/machine.txt, made by the
tests with their key), one way Outlook sends a report a file, each read by
msgconvert or tnef first; OUTDIR/planted.tsv names each file and how many of
the machine's reports it holds.

Usage: make_outlook.py OUTDIR
       make_outlook.py --reports INDIR OUTDIR
"""
import base64
import email
import email.message
import email.policy
import os
import struct
import subprocess
import sys
import tempfile

REPORT = (
    "The current host fingerprint is as follows:\n"
    "\n"
    "    AbCdEfGhIjKlMnOp\n"
    "    QrStUvWxYz012345\n"
    "    6789AbCdEfGhIjKl\n"
    "    MnOpQrStUvWx\n"
    "\n"
    "    MD5Check: 0123456789abcdef0123456789abcdef\n"
)
REPORT_CRLF = REPORT.replace("\n", "\r\n")

# --- compound file ----------------------------------------------------------

FREESECT, ENDOFCHAIN, FATSECT, NOSTREAM = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF
SECTOR, MINI, CUTOFF = 512, 64, 4096


def _sort_key(name):
    return (len(name), name.upper())


def write_cfb(tree):
    """A version 3 compound file of `tree`: {name: bytes | {...}}."""
    entries = []  # [name, type, children(list of ids), data]

    def add(name, node, kind):
        index = len(entries)
        entries.append([name, kind, [], None])
        if isinstance(node, dict):
            for child_name in sorted(node, key=_sort_key):
                child = node[child_name]
                entries[index][2].append(add(child_name, child, 1 if isinstance(child, dict) else 2))
        else:
            entries[index][3] = node
        return index

    add("Root Entry", tree, 5)
    mini = bytearray()
    mini_fat = []
    big = []  # (entry id, bytes)
    starts = {}
    for i, (_, kind, _, data) in enumerate(entries):
        if kind != 2:
            continue
        if len(data) < CUTOFF:
            count = (len(data) + MINI - 1) // MINI
            starts[i] = len(mini_fat) if count else ENDOFCHAIN
            for k in range(count):
                mini_fat.append(len(mini_fat) + 1 if k + 1 < count else ENDOFCHAIN)
            mini += data + b"\0" * (count * MINI - len(data))
        else:
            big.append((i, data))

    def sectors_of(size):
        return (size + SECTOR - 1) // SECTOR

    dir_sectors = sectors_of(len(entries) * 128)
    minifat_sectors = sectors_of(len(mini_fat) * 4)
    ministream_sectors = sectors_of(len(mini))
    big_sectors = sum(sectors_of(len(d)) for _, d in big)
    fat_sectors = 1
    while True:
        total = fat_sectors + dir_sectors + minifat_sectors + ministream_sectors + big_sectors
        if fat_sectors * (SECTOR // 4) >= total:
            break
        fat_sectors += 1
    assert fat_sectors <= 109
    fat = [FATSECT] * fat_sectors
    body = bytearray()

    def chain(data, count):
        first = len(fat)
        for k in range(count):
            fat.append(len(fat) + 1 if k + 1 < count else ENDOFCHAIN)
        body.extend(data + b"\0" * (count * SECTOR - len(data)))
        return first if count else ENDOFCHAIN

    names = {}
    directory = bytearray()
    dir_start_placeholder = len(fat)
    # Directory written after its tree is known; reserve its sectors first.
    dir_first = chain(b"", dir_sectors)
    body_dir_at = 0
    minifat_first = chain(b"".join(struct.pack("<I", v) for v in mini_fat), minifat_sectors)
    ministream_first = chain(bytes(mini), ministream_sectors)
    for i, data in big:
        starts[i] = chain(data, sectors_of(len(data)))
    fat += [FREESECT] * (fat_sectors * (SECTOR // 4) - len(fat))

    links = [[NOSTREAM, NOSTREAM, NOSTREAM] for _ in entries]

    def tree_of(children):
        if not children:
            return NOSTREAM
        middle = len(children) // 2
        node = children[middle]
        links[node][0] = tree_of(children[:middle])
        links[node][1] = tree_of(children[middle + 1:])
        return node

    for i, (_, _, children, _) in enumerate(entries):
        links[i][2] = tree_of(children)
    for i, (name, kind, _, data) in enumerate(entries):
        encoded = name.encode("utf-16-le") + b"\0\0"
        assert len(encoded) <= 64
        if kind == 5:
            start, size = (ministream_first if mini else ENDOFCHAIN), len(mini)
        elif kind == 2:
            start, size = starts[i], len(data)
        else:
            start, size = 0, 0
        directory += encoded + b"\0" * (64 - len(encoded))
        directory += struct.pack("<HBBIII", len(encoded), kind, 1, *links[i])
        directory += b"\0" * 16 + b"\0" * 4 + b"\0" * 16
        directory += struct.pack("<IQ", start, size)
    while len(directory) % SECTOR:
        directory += b"\0" * 128  # unused entries: type 0
    # Fix up the unused entries' sibling and child links to NOSTREAM.
    for at in range(len(entries) * 128, len(directory), 128):
        directory[at + 68:at + 80] = struct.pack("<III", NOSTREAM, NOSTREAM, NOSTREAM)
    offset = (dir_first - fat_sectors) * SECTOR
    body[offset:offset + len(directory)] = directory

    header = bytearray(b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\0" * 16)
    header += struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
    header += struct.pack("<IIIIIIIII", 0, fat_sectors, dir_first, 0, CUTOFF,
                          minifat_first if mini_fat else ENDOFCHAIN, minifat_sectors,
                          ENDOFCHAIN, 0)
    difat = list(range(fat_sectors)) + [FREESECT] * (109 - fat_sectors)
    header += b"".join(struct.pack("<I", v) for v in difat)
    assert len(header) == 512
    fat_bytes = b"".join(struct.pack("<I", v) for v in fat)
    return bytes(header) + fat_bytes + bytes(body)


# --- MAPI properties and .msg -----------------------------------------------

PT_LONG, PT_BOOLEAN, PT_OBJECT, PT_UNICODE, PT_SYSTIME, PT_BINARY = (
    0x0003, 0x000B, 0x000D, 0x001F, 0x0040, 0x0102)
FILETIME_2026 = (1767225600 + 11644473600) * 10000000  # 2026-01-01 00:00:00 UTC


def unicode(text):
    return text.encode("utf-16-le")


def lzfu(rtf, crc_error=0):
    """'LZFu' compressed RTF made of literals and the end marker: a form
    every reader must accept, with its CRC (XORed with `crc_error`)."""
    tokens = [bytes([b]) for b in rtf]
    data = bytearray()
    position = (207 + len(rtf)) % 4096
    tokens.append(None)  # the end marker: a reference to where the next byte would go
    for at in range(0, len(tokens), 8):
        run = tokens[at:at + 8]
        data.append(sum(1 << bit for bit, token in enumerate(run) if token is None))
        for token in run:
            data += struct.pack(">H", position << 4) if token is None else token
    crc = 0
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = 0xEDB88320 ^ (c >> 1) if c & 1 else c >> 1
        table.append(c)
    for byte in data:
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8)
    return (struct.pack("<IIII", len(data) + 12, len(rtf), 0x75465A4C, crc ^ crc_error)
            + bytes(data))


def rtf_of(text):
    out = "{\\rtf1\\ansi\\ansicpg1252\\fromtext \\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n"
    for line in text.split("\n"):
        out += line.replace("\\", "\\\\").replace("{", "\\{").replace("}", "\\}") + "\\par\r\n"
    return (out + "}").encode("ascii")


def properties_stream(props, header):
    out = bytearray(header)
    for tag, value in props:
        kind = tag & 0xFFFF
        if kind in (PT_LONG, PT_BOOLEAN):
            out += struct.pack("<IIQ", tag, 6, value)
        elif kind == PT_SYSTIME:
            out += struct.pack("<IIQ", tag, 6, value)
        elif kind == PT_OBJECT:
            out += struct.pack("<IIII", tag, 6, 0xFFFFFFFF, 0)
        else:
            size = len(value) + (2 if kind == PT_UNICODE else 0)
            out += struct.pack("<IIII", tag, 6, size, 0)
    return bytes(out)


def message_storage(msg, embedded):
    """The storage of message `msg`, a dict of fields and lists."""
    props = [(0x001A001F, unicode("IPM.Note"))]
    fields = [("subject", 0x0037001F), ("sender_name", 0x0C1A001F),
              ("sender_address", 0x5D01001F), ("message_id", 0x1035001F),
              ("in_reply_to", 0x1042001F), ("body", 0x1000001F)]
    for key, tag in fields:
        if key in msg:
            props.append((tag, unicode(msg[key])))
    if "sender_address" in msg:
        props += [(0x0C1E001F, unicode("SMTP")), (0x0C1F001F, unicode(msg["sender_address"]))]
    if "html" in msg:
        props.append((0x10130102, msg["html"].encode("utf-8")))
    if "rtf" in msg:
        props.append((0x10090102, lzfu(msg["rtf"], msg.get("rtf_crc_error", 0))))
    if "conversation_index" in msg:
        props.append((0x00710102, msg["conversation_index"]))
    # The names of the To and Cc recipients, as Outlook shows them; their
    # addresses stand in the recipients' storages.
    for kind, tag in ((1, 0x0E04001F), (2, 0x0E03001F)):
        names = [name for k, name, _ in msg.get("recipients", []) if k == kind]
        if names:
            props.append((tag, unicode("; ".join(names))))
    props += [(0x00390040, FILETIME_2026), (0x340D0003, 0x00040000), (0x3FDE0003, 65001)]
    storage = {}
    attachments = msg.get("attachments", [])
    for tag, value in props:
        if tag & 0xFFFF in (PT_UNICODE, PT_BINARY):
            storage["__substg1.0_%08X" % tag] = value
    recipients = msg.get("recipients", [])
    header = (b"\0" * 8 + struct.pack("<IIII", len(recipients), len(attachments), len(recipients),
                                      len(attachments))
              + (b"" if embedded else b"\0" * 8))
    storage["__properties_version1.0"] = properties_stream(props, header)
    for n, (kind, name, address) in enumerate(recipients):
        rprops = [(0x30000003, n), (0x0C150003, kind), (0x3001001F, unicode(name)),
                  (0x3002001F, unicode("SMTP")), (0x3003001F, unicode(address)),
                  (0x39FE001F, unicode(address))]
        sub = {"__substg1.0_%08X" % tag: value for tag, value in rprops
               if tag & 0xFFFF == PT_UNICODE}
        sub["__properties_version1.0"] = properties_stream(rprops, b"\0" * 8)
        storage["__recip_version1.0_#%08X" % n] = sub
    for n, attachment in enumerate(attachments):
        aprops = [(0x0E210003, n)]
        sub = {}
        if "message" in attachment:
            aprops += [(0x37050003, 5), (0x3701000D, None),
                       (0x3001001F, unicode(attachment["message"].get("subject", "")))]
            sub["__substg1.0_3701000D"] = message_storage(attachment["message"], True)
        else:
            aprops += [(0x37050003, 1), (0x3707001F, unicode(attachment["name"])),
                       (0x3704001F, unicode(attachment["name"][:12])),
                       (0x370E001F, unicode(attachment["mime_type"])),
                       (0x37010102, attachment["bytes"])]
        for tag, value in aprops:
            if tag & 0xFFFF in (PT_UNICODE, PT_BINARY):
                sub["__substg1.0_%08X" % tag] = value
        sub["__properties_version1.0"] = properties_stream(aprops, b"\0" * 8)
        storage["__attach_version1.0_#%08X" % n] = sub
    if not embedded:
        storage["__nameid_version1.0"] = {"__substg1.0_00020102": b"",
                                          "__substg1.0_00030102": b"",
                                          "__substg1.0_00040102": b""}
    return storage


# --- TNEF -------------------------------------------------------------------

def tnef_attribute(level, attribute, data):
    return (struct.pack("<BII", level, attribute, len(data)) + data
            + struct.pack("<H", sum(data) & 0xFFFF))


def tnef_props(props):
    out = bytearray(struct.pack("<I", len(props)))
    for tag, value in props:
        kind = tag & 0xFFFF
        out += struct.pack("<I", tag)
        if kind in (PT_LONG, PT_BOOLEAN):
            out += struct.pack("<I", value)
        elif kind == PT_SYSTIME:
            out += struct.pack("<Q", value)
        else:
            if kind == PT_UNICODE:
                value = value + b"\0\0"
            out += struct.pack("<II", 1, len(value)) + value
            out += b"\0" * (-len(value) % 4)
    return bytes(out)


IID_IMESSAGE = bytes.fromhex("0703020000000000C000000000000046")


def write_tnef(msg):
    out = bytearray(struct.pack("<IH", 0x223E9F78, 0x1234))
    out += tnef_attribute(1, 0x00089006, struct.pack("<I", 0x00010000))
    out += tnef_attribute(1, 0x00069007, struct.pack("<II", 1252, 0))
    out += tnef_attribute(1, 0x00078008, b"IPM.Microsoft Mail.Note\0")
    if "subject" in msg:
        out += tnef_attribute(1, 0x00018004, msg["subject"].encode("cp1252") + b"\0")
    if "attbody" in msg:
        out += tnef_attribute(1, 0x0002800C, msg["attbody"].encode("cp1252"))
    props = [(0x340D0003, 0x00040000)]
    for key, tag in (("message_id", 0x1035001F), ("sender_name", 0x0C1A001F),
                     ("sender_address", 0x5D01001F), ("body", 0x1000001F)):
        if key in msg:
            props.append((tag, unicode(msg[key])))
    if "html" in msg:
        props.append((0x10130102, msg["html"].encode("utf-8")))
    if "rtf" in msg:
        props.append((0x10090102, lzfu(msg["rtf"])))
    out += tnef_attribute(1, 0x00069003, tnef_props(props))
    if "recipients" in msg:
        # attRecipTable: a count, then each row as attMAPIProps is written.
        rows = bytearray(struct.pack("<I", len(msg["recipients"])))
        for kind, address in msg["recipients"]:
            rows += tnef_props([(0x0C150003, kind), (0x3002001F, unicode("SMTP")),
                                (0x3003001F, unicode(address))])
        out += tnef_attribute(1, 0x00069004, bytes(rows))
    for attachment in msg.get("attachments", []):
        out += tnef_attribute(2, 0x00069002, struct.pack("<HIHHI", 1, 0xFFFFFFFF, 0, 0, 0))
        if "message" in attachment:
            inner = write_tnef(attachment["message"])
            aprops = [(0x37050003, 5), (0x3701000D, IID_IMESSAGE + inner)]
            out += tnef_attribute(2, 0x00018010, b"Embedded\0")
        else:
            out += tnef_attribute(2, 0x00018010, attachment["name"][:12].encode("cp1252") + b"\0")
            out += tnef_attribute(2, 0x0006800F, attachment["bytes"])
            aprops = [(0x37050003, 1), (0x3707001F, unicode(attachment["name"])),
                      (0x370E001F, unicode(attachment["mime_type"]))]
        out += tnef_attribute(2, 0x00069005, tnef_props(aprops))
    return bytes(out)


# --- the independent readers ------------------------------------------------

def fail(message):
    sys.exit("make_outlook.py: " + message)


def require(condition, message):
    if not condition:
        fail(message)


def crlf_to_lf(data):
    return (data or b"").decode("utf-8", "replace").replace("\r\n", "\n")


def msgconvert_parts(path):
    """The leaf parts msgconvert makes of a .msg, depth first, each as
    (content type, filename, bytes), and the subjects of the mails in it."""
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "out.eml")
        result = subprocess.run(["msgconvert", "--outfile", out, path], capture_output=True)
        require(result.returncode == 0, "msgconvert could not read %s: %s" % (path, result.stderr))
        with open(out, "rb") as f:
            raw = f.read()
    mail = email.message_from_bytes(raw, policy=email.policy.default)
    parts, subjects = [], []

    def walk(part):
        if part.get("Subject") is not None:
            subjects.append(str(part["Subject"]))
        if part.get_content_type() == "message/rfc822":
            for inner in part.iter_parts():
                walk(inner)
        elif part.is_multipart():
            for inner in part.iter_parts():
                walk(inner)
        else:
            parts.append((part.get_content_type(), part.get_filename(),
                          part.get_payload(decode=True)))
    walk(mail)
    return parts, subjects, raw


def tnef_files(path, body_pref):
    """The files the tnef program unpacks from `path`, with the body saved."""
    with tempfile.TemporaryDirectory() as work:
        result = subprocess.run(["tnef", "--save-body=body", "--body-pref=" + body_pref,
                                 "-C", work, "-f", path], capture_output=True)
        require(result.returncode == 0, "tnef could not read %s: %s" % (path, result.stderr))
        files = {}
        for name in os.listdir(work):
            with open(os.path.join(work, name), "rb") as f:
                files[name] = f.read()
        return files


def plant_winmail(outdir, name, tnef, shown, subject, date):
    """Writes NAME.eml, a mail that carries `tnef` as winmail.dat, as Exchange
    sends it, once the tnef program shows what it must of it: `shown` is
    (body preference, file, its bytes, what it is)."""
    body_pref, shown_file, shown_bytes, what = shown
    check_path = os.path.join(outdir, name + ".dat.check")
    with open(check_path, "wb") as f:
        f.write(tnef)
    files = tnef_files(check_path, body_pref)
    os.remove(check_path)
    require(files.get(shown_file) == shown_bytes, "tnef does not see %s in %s" % (what, name))
    mail = email.message.EmailMessage(policy=email.policy.SMTP)
    mail["From"] = "Kim Licensee <kim@example.org>"
    mail["To"] = "licences@example.com"
    mail["Subject"] = subject
    mail["Date"] = date
    mail["Message-ID"] = "<%s@example.org>" % name
    mail.set_content("")
    mail.add_attachment(tnef, maintype="application", subtype="ms-tnef", filename="winmail.dat")
    with open(os.path.join(outdir, name + ".eml"), "wb") as f:
        f.write(mail.as_bytes())


# --- the cases --------------------------------------------------------------

class Case:
    def __init__(self, outdir, name):
        self.path = os.path.join(outdir, name)
        self.lines = []

    def equal(self, path, text):
        self.lines.append("equal %s %s" % (path, text.encode("utf-8").hex()))

    def contains(self, path, text):
        self.lines.append("contains %s %s" % (path, text.encode("utf-8").hex()))

    def problem(self, reason):
        self.lines.append("problem " + reason)

    def write(self, data):
        with open(self.path, "wb") as f:
            f.write(data)

    def close(self):
        with open(self.path + ".expect", "w") as f:
            f.write("\n".join(self.lines) + "\n")


def nested(depth, leaf_body):
    msg = {"subject": "level %d" % depth, "body": leaf_body if depth == 0 else "level %d" % depth}
    if depth > 0:
        msg["attachments"] = [{"message": nested(depth - 1, leaf_body)}]
    return msg


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    report_bytes = REPORT.encode("ascii")
    origin = {"subject": "Licence report \u00e9t\u00e9", "sender_name": "Kim Licensee",
              "sender_address": "kim@example.org", "message_id": "<r1@example.org>",
              "in_reply_to": "<q0@example.org>"}

    # .msg: the report as the plain body, beside HTML and RTF bodies and an attachment.
    c = Case(outdir, "bodies.msg")
    msg = dict(origin, body="Hello,\r\n" + REPORT_CRLF,
               html="<html><body><p>Hello,</p><pre>" + REPORT + "</pre></body></html>",
               rtf=rtf_of("Hello,\n" + REPORT),
               attachments=[{"name": "report.txt", "mime_type": "text/plain",
                             "bytes": report_bytes}])
    c.write(write_cfb(message_storage(msg, False)))
    parts, subjects, raw = msgconvert_parts(c.path)
    plain = [p for p in parts if p[0] == "text/plain" and p[1] is None]
    require(plain and REPORT in crlf_to_lf(plain[0][2]), "msgconvert: no plain body")
    require(any(p[0] == "text/html" and b"AbCdEfGhIjKlMnOp" in p[2] for p in parts),
            "msgconvert: no HTML body")
    require(any(p[0] == "application/rtf" and p[2] == msg["rtf"] for p in parts),
            "msgconvert: the RTF does not decompress to what was written")
    require(any(p[1] == "report.txt" and p[2] == report_bytes for p in parts),
            "msgconvert: no report.txt")
    # msgconvert writes the subject's characters as Latin-1 bytes.
    require(b"Subject: " + origin["subject"].encode("latin-1") + b"\r\n" in raw,
            "msgconvert: subject %r" % subjects[0])
    for key in ("subject", "sender_name", "sender_address", "message_id", "in_reply_to"):
        c.equal(key, origin[key])
    c.equal("body_text", "Hello,\r\n" + REPORT_CRLF)
    c.contains("body_html", "<pre>" + REPORT + "</pre>")
    c.equal("rtf_text", "Hello,\n" + REPORT + "\n")
    c.equal("attachment.0.name", "report.txt")
    c.equal("attachment.0.mime_type", "text/plain")
    c.equal("attachment.0.bytes", REPORT)
    c.close()

    # .msg: the report in a forwarded message, two levels down.
    c = Case(outdir, "forwarded.msg")
    msg = nested(2, REPORT)
    c.write(write_cfb(message_storage(msg, False)))
    parts, subjects, raw = msgconvert_parts(c.path)
    require(subjects == ["level 2", "level 1", "level 0"], "msgconvert: subjects %r" % subjects)
    require(any(p[0] == "text/plain" and REPORT in crlf_to_lf(p[2]) for p in parts),
            "msgconvert: no report in the forwarded message")
    c.equal("attachment.0.message.subject", "level 1")
    c.equal("attachment.0.message.attachment.0.message.body_text", REPORT)
    c.close()

    # .msg: forwarded deeper than the reader goes: named, not silently lost.
    c = Case(outdir, "too_deep.msg")
    c.write(write_cfb(message_storage(nested(9, REPORT), False)))
    parts, subjects, raw = msgconvert_parts(c.path)
    require(len(subjects) == 10 and any(REPORT in crlf_to_lf(p[2]) for p in parts),
            "msgconvert: not all ten levels read")
    c.equal("subject", "level 9")
    c.problem("nested too deep")
    c.close()

    # .msg over 4096 bytes a stream: the body in regular sectors, not the mini stream.
    c = Case(outdir, "large_body.msg")
    long_body = ("x" * 70 + "\n") * 80 + REPORT
    c.write(write_cfb(message_storage({"subject": "large", "body": long_body}, False)))
    parts, _, _ = msgconvert_parts(c.path)
    require(any(p[0] == "text/plain" and crlf_to_lf(p[2]) == long_body for p in parts),
            "msgconvert: the long body differs")
    c.equal("body_text", long_body)
    c.close()

    # TNEF: the report as attBody (8-bit), an HTML body, an attachment.
    c = Case(outdir, "bodies.tnef")
    msg = {"subject": "Licence report", "attbody": "Hello,\r\n" + REPORT_CRLF,
           "message_id": "<t1@example.org>",
           "recipients": [(1, "licensing@example.com"), (2, "sales@example.com"),
                          (3, "archive@example.com")],
           "html": "<html><body><pre>" + REPORT + "</pre></body></html>",
           "attachments": [{"name": "report.txt", "mime_type": "text/plain",
                            "bytes": report_bytes}]}
    c.write(write_tnef(msg))
    files = tnef_files(c.path, "t")
    require(files.get("report.txt") == report_bytes, "tnef: no report.txt in %r" % list(files))
    require(REPORT in crlf_to_lf(files.get("body.txt")), "tnef: no text body")
    files = tnef_files(c.path, "h")
    require(b"AbCdEfGhIjKlMnOp" in files.get("body.html", b""), "tnef: no HTML body")
    c.equal("subject", "Licence report")
    c.equal("message_id", "<t1@example.org>")
    c.equal("recipients", "licensing@example.com sales@example.com")
    c.equal("body_text", "Hello,\r\n" + REPORT_CRLF)
    c.contains("body_html", REPORT)
    c.equal("attachment.0.name", "report.txt")
    c.equal("attachment.0.bytes", REPORT)
    c.close()

    # TNEF: the report only in compressed RTF.
    c = Case(outdir, "rtf.tnef")
    msg = {"subject": "RTF only", "rtf": rtf_of(REPORT)}
    c.write(write_tnef(msg))
    files = tnef_files(c.path, "r")
    require(files.get("body.rtf") == msg["rtf"], "tnef: the RTF body differs")
    c.equal("rtf_text", REPORT + "\n")
    c.close()

    # TNEF: the report in an embedded message, itself TNEF.
    c = Case(outdir, "embedded.tnef")
    msg = {"subject": "outer", "attbody": "See the forwarded mail.\r\n",
           "attachments": [{"message": {"subject": "inner", "attbody": REPORT_CRLF}}]}
    data = write_tnef(msg)
    c.write(data)
    files = tnef_files(c.path, "t")
    require(b"See the forwarded mail." in files.get("body.txt", b""), "tnef: no outer body")
    # tnef saves no embedded message; the embedded stream is read on its own.
    inner_path = c.path + ".inner"
    with open(inner_path, "wb") as f:
        f.write(write_tnef(msg["attachments"][0]["message"]))
    require(REPORT in crlf_to_lf(tnef_files(inner_path, "t").get("body.txt")),
            "tnef: no inner body")
    os.remove(inner_path)
    c.equal("body_text", "See the forwarded mail.\r\n")
    c.equal("attachment.0.message.subject", "inner")
    c.equal("attachment.0.message.body_text", REPORT_CRLF)
    c.close()


def archive(indir, outdir):
    """The program's own report planted in Outlook items, one way a file."""
    with open(os.path.join(indir, "machine.txt"), encoding="ascii") as f:
        report = f.read()
    report_crlf = report.replace("\n", "\r\n")
    os.makedirs(outdir, exist_ok=True)
    planted = []
    sender = {"sender_name": "Kim Licensee", "sender_address": "kim@example.org"}
    # Outlook's conversation index: a header block of 22 bytes that every
    # message of the conversation shares, a block of 5 bytes a reply.
    conversation = bytes([1]) + bytes(range(0x10, 0x25))

    def msg_file(name, msg, count, check):
        path = os.path.join(outdir, name)
        with open(path, "wb") as f:
            f.write(write_cfb(message_storage(msg, False)))
        parts, subjects, raw = msgconvert_parts(path)
        require(check(parts, subjects, raw), "msgconvert does not see what %s holds" % name)
        planted.append((name, count))

    def has_text(parts, kind=None):
        return any((kind is None or p[0] == kind) and report in crlf_to_lf(p[2]) for p in parts)

    msg_file("body.msg", dict(sender, subject="Licence report", message_id="<body@example.org>",
                              body="Hello,\r\n\r\n" + report_crlf,
                              html="<html><body><pre>" + report + "</pre></body></html>",
                              rtf=rtf_of("Hello,\n\n" + report)),
             1, lambda parts, s, r: has_text(parts, "text/plain"))
    msg_file("html-only.msg", dict(sender, subject="HTML only", message_id="<html@example.org>",
                                   html="<html><body><div>Hello,</div><pre>" + report
                                   + "</pre></body></html>"),
             1, lambda parts, s, r: has_text(parts, "text/html"))
    rtf = rtf_of("Hello,\n\n" + report)
    msg_file("rtf-only.msg", dict(sender, subject="RTF only", message_id="<rtf@example.org>",
                                  rtf=rtf),
             1, lambda parts, s, r: any(p[0] == "application/rtf" and p[2] == rtf for p in parts))
    msg_file("attachment.msg", dict(sender, subject="Report attached",
                                    message_id="<attached@example.org>",
                                    body="The report is attached.\r\n",
                                    attachments=[{"name": "report.txt", "mime_type": "text/plain",
                                                  "bytes": report.encode("ascii")}]),
             1, lambda parts, s, r: any(p[1] == "report.txt" for p in parts))
    forwarded = dict(sender, subject="Licence report", message_id="<inner@example.org>",
                     body="Here is our report:\r\n\r\n" + report_crlf)
    msg_file("embedded.msg", {"subject": "Fwd: Licence report", "sender_name": "Desk",
                              "sender_address": "desk@example.com",
                              "message_id": "<outer@example.org>",
                              "body": "Forwarded as an attachment.\r\n",
                              "attachments": [{"message": forwarded}]},
             1, lambda parts, subjects, r: subjects == ["Fwd: Licence report", "Licence report"]
             and has_text(parts))
    # An .eml attached by value: a mail in its turn.
    eml = ("From: Kim Licensee <kim@example.org>\r\nSubject: Licence report\r\n"
           "Date: Mon, 06 May 2024 10:00:00 +0200\r\nMessage-ID: <eml@example.org>\r\n"
           "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n"
           + report_crlf)
    msg_file("eml-attached.msg", dict(sender, subject="Fwd: Licence report",
                                      message_id="<eml-outer@example.org>",
                                      body="The licensee's mail is attached.\r\n",
                                      attachments=[{"name": "licence.eml",
                                                    "mime_type": "message/rfc822",
                                                    "bytes": eml.encode("ascii")}]),
             # msgconvert attaches it as it stands, in base64.
             1, lambda parts, s, r: b"filename=licence.eml" in r
             and base64.b64encode(eml.encode("ascii"))[:60] in r.replace(b"\n", b""))
    # A thread of two: the report, and the vendor's reply that quotes it,
    # from an address the first went to. No Message-ID links them; the
    # conversation index does.
    msg_file("thread-1.msg", dict(sender, subject="Licence report",
                                  body="Hello,\r\n\r\n" + report_crlf,
                                  recipients=[(1, "Licence Desk", "Desk@Example.com"),
                                              (2, "Sales", "sales@example.com")],
                                  conversation_index=conversation + bytes(5)),
             1, lambda parts, s, r: has_text(parts, "text/plain")
             and b"Desk@Example.com" in r)
    msg_file("thread-2.msg", {"subject": "RE: Licence report", "sender_name": "Desk",
                              "sender_address": "desk@example.com",
                              "recipients": [(1, "Kim Licensee", "kim@example.org")],
                              "body": "We will send the licence.\r\n\r\n"
                              + "".join("> " + line + "\r\n" for line in report.splitlines()),
                              "conversation_index": conversation + bytes(5) + bytes([7] * 5)},
             1, lambda parts, s, r: any(b"> " in (p[2] or b"") for p in parts))
    # Hostile: a compressed RTF whose CRC fails beside the plain body; a
    # .msg cut short. Each is named unread, and what can be read is.
    msg_file("bad-crc.msg", dict(sender, subject="Bad CRC", message_id="<crc@example.org>",
                                 body="Hello,\r\n\r\n" + report_crlf,
                                 rtf=rtf_of(report), rtf_crc_error=0x5A5A),
             1, lambda parts, s, r: has_text(parts, "text/plain"))
    whole = write_cfb(message_storage({"subject": "cut", "body": report}, False))
    with open(os.path.join(outdir, "cut-short.msg"), "wb") as f:
        f.write(whole[:600])
    planted.append(("cut-short.msg", 0))

    # winmail.dat in a mail: the report only in the TNEF's compressed RTF.
    rtf = rtf_of("Hello,\n\n" + report)
    plant_winmail(outdir, "winmail", write_tnef({"subject": "Licence report", "rtf": rtf}),
                  ("r", "body.rtf", rtf, "the RTF body"), "Licence report",
                  "Mon, 06 May 2024 10:00:00 +0200")
    planted.append(("winmail.eml", 1))

    # winmail.dat carrying a zip (Info-ZIP's) of the report: the attachment
    # by value is read as an archive attached to a mail is.
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from make_archive_mails import zipped  # noqa: E402
    logs = zipped([("report.txt", report.encode())])
    tnef = write_tnef({"subject": "Logs", "body": "The logs are attached.\r\n",
                       "attachments": [{"name": "logs.zip", "mime_type": "application/zip",
                                        "bytes": logs}]})
    plant_winmail(outdir, "winmail-zip", tnef, ("t", "logs.zip", logs, "the zip attached"),
                  "Logs", "Mon, 06 May 2024 11:00:00 +0200")
    planted.append(("winmail-zip.eml", 1))

    with open(os.path.join(outdir, "planted.tsv"), "w", encoding="ascii") as f:
        for name, count in planted:
            f.write("%s\t%d\n" % (name, count))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--reports":
        archive(sys.argv[2], sys.argv[3])
    else:
        main()
