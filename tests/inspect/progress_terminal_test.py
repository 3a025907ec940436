#!/usr/bin/env python3
"""fingerprint-inspect's progress line on a real terminal.

With standard error on a pseudo-terminal, `group` draws how far it has got
and clears it, ending with exactly what it prints to a pipe; with standard
error a pipe, or with --json, not a byte of it is written.

    progress_terminal_test.py FINGERPRINT_INSPECT

Reports as tests/harness.sh does: a line per check, then "N passed, N failed";
exit status 0, 1 when a check failed, 77 when skipped.
"""
import os
import pty
import subprocess
import sys
import tempfile
import tty

KEY = "Zq3xR7mP2vK9wL4nB8cT1yH6jF5dG0sA2e"
passed = failed = 0


def check(what, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
        print(f"passed: {what}")
    else:
        failed += 1
        print(f"FAILED: {what}: {detail}")


def run(argv, out, err):
    """Runs argv with standard output `out` and standard error `err` each
    "terminal" (one pseudo-terminal, in raw mode so the bytes are as
    written) or "pipe" (one of its own; err "out": standard output's);
    returns what the terminal got and what the two pipes got."""
    primary, secondary = pty.openpty()
    tty.setraw(secondary)
    streams = {"terminal": secondary, "pipe": subprocess.PIPE, "out": subprocess.STDOUT}
    process = subprocess.Popen(
        argv,
        stdin=subprocess.DEVNULL,
        stdout=streams[out],
        stderr=streams[err],
        env=dict(os.environ, FINGERPRINT_KEY=KEY),
    )
    os.close(secondary)
    screen = b""
    while True:
        try:
            data = os.read(primary, 65536)
        except OSError:  # EIO: the last writer closed the terminal
            break
        if not data:
            break
        screen += data
    os.close(primary)
    piped_out, piped_err = process.communicate(timeout=60)
    return screen, piped_out or b"", piped_err or b""


def shown(written):
    """What a terminal shows in the end: a carriage return writes the line
    over from its start; spaces left at a line's end show as nothing."""
    lines = [bytearray()]
    column = 0
    for byte in written:
        line = lines[-1]
        if byte == ord("\n"):
            lines.append(bytearray())
            column = 0
        elif byte == ord("\r"):
            column = 0
        else:
            if column < len(line):
                line[column] = byte
            else:
                line.append(byte)
            column += 1
    return b"\n".join(bytes(line).rstrip(b" ") for line in lines)


def main():
    if len(sys.argv) != 2:
        print("usage: progress_terminal_test.py FINGERPRINT_INSPECT", file=sys.stderr)
        return 2
    inspect = sys.argv[1]
    try:
        for end in pty.openpty():
            os.close(end)
    except OSError as error:
        print(f"SKIPPED: no pseudo-terminal can be opened here ({error})", file=sys.stderr)
        return 77
    with tempfile.TemporaryDirectory() as work:
        archive = os.path.join(work, "archive")
        os.mkdir(archive)
        for i in range(200):
            with open(os.path.join(archive, f"{i}.txt"), "w") as file:
                file.write(f"mail {i}, no report in it\n")
        # A FIFO in the folder is named on standard error during the walk:
        # the line drawn must be cleared before it.
        os.mkfifo(os.path.join(archive, "pipe"))
        group = [inspect, "group", archive]

        _, piped, _ = run(group, "pipe", "out")  # 2>&1: the order a terminal shows
        _, piped_out, piped_err = run(group, "pipe", "pipe")
        check("a piped run writes no carriage return", b"\r" not in piped, repr(piped))

        screen, _, _ = run(group, "terminal", "terminal")
        check("on a terminal the progress is drawn",
              b" read (" in screen and b"\r" in screen, repr(screen[:200]))
        check("on a terminal the run ends showing what it prints to a pipe",
              shown(screen) == piped, f"{shown(screen)!r} against {piped!r}")

        screen, _, err = run(group, "terminal", "pipe")
        check("with standard error a pipe, nothing is drawn",
              screen == piped_out and err == piped_err, f"{screen!r}, {err!r}")

        screen, out, _ = run(group, "pipe", "terminal")
        check("with standard output a pipe, its bytes are unchanged",
              out == piped_out and shown(screen) == piped_err, f"{out!r}, {screen!r}")

        json = [inspect, "--json", "group", archive]
        _, json_piped, _ = run(json, "pipe", "out")
        screen, _, _ = run(json, "terminal", "terminal")
        check("with --json nothing is drawn", screen == json_piped,
              f"{screen!r} against {json_piped!r}")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
