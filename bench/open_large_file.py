#!/usr/bin/env python3
"""Opening a large file: the editor's whole run against cat's.

Makes a file of 262143 lines (16.8 MB, lines of 0 to 126 characters and an
LF each, 64 bytes on average; one line short of the line limit, so that no
warning waits for a key) in /tmp, then runs, alternately and in one go:

  cat FILE >/dev/null
  tov FILE   in an 80x25 pseudo-terminal: wait for its first screen, send
             Alt-X (ESC x), wait for it to end

Both are started the same way (a fork of this process, then exec) and timed
from before the fork to the end of the wait. The first screen counts as
shown once the file's first line and its name on the status line have been
written; the editor's peak RSS (VmHWM) is read from /proc at that moment,
before the Alt-X.

Usage: bench/open_large_file.py [--tov build/tov [--tov OTHER]] [--runs 21]
                                [--lines N] [--file PATH]
Builds given together run interleaved, for a before and after in one run.
Not part of make test or make bench: run it by hand.
"""

import argparse
import fcntl
import os
import select
import statistics
import struct
import sys
import termios
import time

LINES = 262143
# Line 1 is a marker the first screen is recognised by; no blanks, since
# blank cells may be skipped rather than written.
FIRST_LINE = b"//open_large_file:first_screen_marker\n"


def make_file(path, lines):
    """The same file every time for the same number of lines."""
    if os.path.exists(path):
        return
    words = b"value = compute(index, limit); if (ready) return total + 1; "
    out = [FIRST_LINE]
    x = 1
    for _ in range(lines - 1):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        length = (x >> 8) % 127
        indent = min((x >> 20) % 5, length)
        line = (b"\t" if x & 1 else b" ") * indent
        k = (x >> 3) % len(words)
        need = length - indent
        text = words[k:] + words * (need // len(words) + 1)
        out.append(line + text[:need] + b"\n")
    part = path + ".part"
    with open(part, "wb") as f:
        f.write(b"".join(out))
    os.rename(part, path)


def run_cat(path):
    t0 = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            fd = os.open(os.devnull, os.O_WRONLY)
            os.dup2(fd, 1)
            os.execvp("cat", ["cat", path])
        finally:
            os._exit(127)
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - t0
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("cat failed")
    return elapsed


def vm_hwm_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def run_tov(tov, path, timeout=30.0):
    """(seconds for the whole run, VmHWM in KiB at the first screen)."""
    name_shown = os.path.abspath(path)[-35:].encode()
    first_line = FIRST_LINE[2:-1]  # the first cell carries the cursor
    t0 = time.perf_counter()
    pid, fd = os.forkpty()
    if pid == 0:
        try:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.execv(tov, [tov, path])
        finally:
            os._exit(127)
    out = b""
    hwm = 0
    sent = False
    deadline = time.monotonic() + timeout
    while True:
        if time.monotonic() > deadline:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            sys.exit("the editor did not show its first screen or end in time")
        ready, _, _ = select.select([fd], [], [], 1.0)
        if not ready:
            continue
        try:
            data = os.read(fd, 65536)
        except OSError:  # EIO: the editor has closed the terminal
            data = b""
        if not data:
            break
        if sent:
            continue
        out += data
        if first_line in out and name_shown in out:
            hwm = vm_hwm_kib(pid)
            os.write(fd, b"\x1bx")
            sent = True
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - t0
    os.close(fd)
    code = os.waitstatus_to_exitcode(status)
    if not sent or code != 0:
        sys.exit(f"the editor's run failed (exit {code}, first screen {'seen' if sent else 'not seen'})")
    return elapsed, hwm


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tov", action="append",
                    help="the editor (default build/tov); give it again to compare builds in one run")
    ap.add_argument("--runs", type=int, default=21)
    ap.add_argument("--lines", type=int, default=LINES)
    ap.add_argument("--file", default=None)
    args = ap.parse_args()

    path = args.file or f"/tmp/tov-open-large-{args.lines}-v1.txt"
    make_file(path, args.lines)
    size = os.path.getsize(path)
    tovs = [os.path.abspath(t) for t in (args.tov or [os.path.join(here, "..", "build", "tov")])]
    for tov in tovs:
        if not os.access(tov, os.X_OK):
            sys.exit(f"no editor binary at {tov}")

    # Everything warm: the file in the page cache, each binary loaded once.
    run_cat(path)
    for tov in tovs:
        run_tov(tov, path)
    # Interleaved, so that a machine getting busier or quieter shifts all alike.
    cats = []
    times = {tov: [] for tov in tovs}
    hwms = {tov: [] for tov in tovs}
    for _ in range(args.runs):
        cats.append(run_cat(path))
        for tov in tovs:
            elapsed, hwm = run_tov(tov, path)
            times[tov].append(elapsed)
            hwms[tov].append(hwm)

    def ms(values):
        return f"{statistics.median(values) * 1000:7.2f} ms  ({min(values) * 1000:.2f}-{max(values) * 1000:.2f})"

    cat_median = statistics.median(cats)
    print(f"file      {path}: {args.lines} lines, {size} bytes ({size / 2**20:.2f} MiB)")
    print(f"runs      {args.runs}, medians (min-max)")
    print(f"cat       {ms(cats)}")
    for tov in tovs:
        peak = max(hwms[tov]) * 1024
        print(f"tov       {ms(times[tov])}  {tov}")
        print(f"  ratio   {statistics.median(times[tov]) / cat_median:7.2f}     target at most 3")
        print(f"  peak RSS {peak / 2**20:6.2f} MiB, {peak / size:.3f} of the file   target at most 1.45")


if __name__ == "__main__":
    main()
