#!/usr/bin/env python3
"""Per-key cost of the whole program in a pseudo-terminal, beside other editors.

Each editor runs in a pseudo-terminal of 80x25 and of 200x60. After it has
settled, 1000 keys go to it one at a time: a key is written, then the next
waits for the key's first output byte and for the output to have been quiet
for a few milliseconds, so that no editor can merge keys. Per key it reports
the CPU of the editor's whole process (all threads, from its CPU clock) and
the bytes it wrote, for:

  type   characters typed from the start of line 1 of a 10,000-line C-like
         file (every 50th key is Enter, so that no line runs past the
         screen's edge)
  down   Down through a 262143-line file, each Down scrolling the text
  pgdn   PgDn through the same file

The keys that bring the cursor to where every measured key does the same
work (the bottom row for Down, past the first page for PgDn, the first change
of the file for typing) are sent before the measuring starts. Figures are
medians over --runs runs, each a fresh process. Editors other than tov (vim,
nano, mg, ne, dte) are measured when installed, each with its own keys; an
empty HOME keeps the users' settings out.

The test files are written to a temporary directory and removed afterwards.

Usage: bench/keys.py [--tov build/tov] [--runs 5] [--keys 1000]
                     [--editors tov,vim,...] [--sizes 80x25,200x60]
                     [--tests type,down,pgdn]
"""

import argparse
import ctypes
import ctypes.util
import fcntl
import os
import re
import select
import shutil
import signal
import statistics
import struct
import sys
import tempfile
import termios
import time

TYPE_LINES = 10000
SCROLL_LINES = 262143

# Output quiet for this long after a key's first byte ends its update.
QUIET_S = 0.003
# A key that brings no output in this time is counted as silent.
FIRST_BYTE_TIMEOUT_S = 2.0
# Start-up and the chunks sent outside the measurement settle for this long.
SETTLE_S = 0.3

DOWN = "\x1b[B"
DOWN_APP = "\x1bOB"  # cursor keys in application mode (DECCKM set)
PGDN = "\x1b[6~"


# ---- the editors -------------------------------------------------------

# Each profile: the command ({file} is the file); chunks sent before typing;
# the chunks that quit without saving; and questions met on the way out, as
# (pattern on the output without escape sequences, answer). A chunk is one
# write; the harness waits for the output to settle after each.
PROFILES = {
    "tov": {
        "cmd": ["{tov}", "{file}"],
        "type_pre": [],
        "quit": ["\x1bx"],                         # Alt-X
        "prompts": [(r"Save file", "n")],
    },
    "vim": {
        "cmd": ["vim", "-n", "-i", "NONE", "{file}"],
        "type_pre": ["i"],
        "quit": ["\x1b", ":qa!", "\r"],
        "prompts": [],
    },
    "nano": {
        "cmd": ["nano", "--ignorercfiles", "{file}"],
        "type_pre": [],
        "quit": ["\x18"],                           # Ctrl-X
        "prompts": [(r"Save modified buffer", "n")],
    },
    "mg": {
        "cmd": ["mg", "-n", "{file}"],
        "type_pre": [],
        "quit": ["\x18\x03"],                       # Ctrl-X Ctrl-C
        "prompts": [(r"Save file .*\? ?\(y or n\)", "n"),
                    (r"really exit\? ?\(yes or no\)", "yes\r")],
    },
    "ne": {
        "cmd": ["ne", "--no-config", "--no-syntax", "{file}"],
        "type_pre": [],
        "quit": ["\x11"],                           # Ctrl-Q
        "prompts": [(r"not (been )?saved.*sure\?", "y")],
    },
    "dte": {
        "cmd": ["dte", "-R", "-H", "{file}"],
        "type_pre": [],
        "quit": ["\x11"],                           # Ctrl-Q
        "prompts": [(r"Quit without saving", "y")],
    },
}


# ---- the test files ----------------------------------------------------

def c_like_lines(count, seed=12345):
    """count lines of C-ish text, the same for the same seed."""
    names = [b"count", b"index", b"buffer", b"limit", b"total", b"state", b"offset", b"value", b"node", b"next"]
    types = [b"int", b"size_t", b"uint32_t", b"char *", b"struct item *", b"long"]
    x = seed

    def rnd(n):
        nonlocal x
        x = (x * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        return (x >> 33) % n

    lines = []
    depth = 0
    while len(lines) < count:
        if depth == 0:
            a, b = names[rnd(10)], names[rnd(10)]
            lines.append(b"static %s %s_%s(%s %s, %s %s)" % (types[rnd(6)], a, b, types[rnd(6)], a,
                                                             types[rnd(6)], b))
            lines.append(b"{")
            depth = 1
            continue
        pad = b"    " * depth
        k = rnd(10)
        a, b, c = names[rnd(10)], names[rnd(10)], names[rnd(10)]
        if k == 0 and depth < 4:
            lines.append(pad + b"if (%s < %s) {" % (a, b))
            depth += 1
        elif k == 1 and depth > 1:
            depth -= 1
            lines.append(b"    " * depth + b"}")
        elif k == 2:
            lines.append(pad + b"/* %s follows %s until the %s is reached */" % (a, b, c))
        elif k == 3 and depth == 1 and rnd(3) == 0:
            lines.append(pad + b"return %s;" % a)
            lines.append(b"}")
            lines.append(b"")
            depth = 0
        else:
            lines.append(pad + b"%s = %s + %s * %d;" % (a, b, c, rnd(1000)))
    return lines[:count]


def write_file(path, count):
    with open(path, "wb") as f:
        f.write(b"\n".join(c_like_lines(count)) + b"\n")


# ---- one editor in a pseudo-terminal -----------------------------------

class cpu_clock:
    """The CPU clock of another process, all its threads, in seconds."""

    def __init__(self):
        self.libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)

    def open(self, pid):
        cid = ctypes.c_int()
        if self.libc.clock_getcpuclockid(pid, ctypes.byref(cid)) != 0:
            return None
        return cid.value

    def read(self, cid, pid):
        if cid is not None:
            ts = (ctypes.c_long * 2)()
            if self.libc.clock_gettime(cid, ts) == 0:
                return ts[0] + ts[1] / 1e9
        # The scheduler's own counts, in nanoseconds per thread.
        total = 0
        for tid in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        return total / 1e9


ESCAPES = re.compile(rb"\x1b(\[[0-9;?>=]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|[()][0-9A-Za-z]|[0-9A-Za-z=>])")


class session:
    def __init__(self, argv, rows, cols, home, clock):
        self.clock = clock
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm-256color",
               "LANG": "C.UTF-8", "HOME": home, "USER": os.environ.get("USER", "root"), "SHELL": "/bin/sh"}
        pid = os.fork()
        if pid == 0:
            try:
                os.close(master)
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                if slave > 2:
                    os.close(slave)
                os.chdir(home)
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(127)
        os.close(slave)
        os.set_blocking(master, False)
        self.fd = master
        self.pid = pid
        self.cid = clock.open(pid)
        self.bytes = 0
        self.tail = b""  # recent output, for questions and modes
        self.app_cursor = False
        self.ended = False

    def read_some(self, timeout):
        """Reads what comes within timeout; the number of bytes read."""
        ready, _, _ = select.select([self.fd], [], [], max(timeout, 0))
        if not ready:
            return 0
        try:
            data = os.read(self.fd, 1 << 16)
        except OSError:
            data = b""
        if not data:
            self.ended = True
            return 0
        self.bytes += len(data)
        self.tail = (self.tail + data)[-8192:]
        # The cursor-key mode the editor asked for decides what Down sends.
        for m in re.finditer(rb"\x1b\[\?1([hl])", data):
            self.app_cursor = m.group(1) == b"h"
        return len(data)

    def settle(self, quiet, first_timeout=None):
        """Waits for output (at most first_timeout, if given) and then for
        quiet seconds without any; False when nothing came."""
        if first_timeout is not None:
            deadline = time.monotonic() + first_timeout
            while self.read_some(deadline - time.monotonic()) == 0:
                if self.ended or time.monotonic() >= deadline:
                    return False
        while self.read_some(quiet) > 0:
            pass
        return True

    def send(self, text):
        os.write(self.fd, text.encode("latin-1"))

    def chunk(self, text):
        self.send(text)
        self.settle(SETTLE_S, first_timeout=SETTLE_S)

    def cpu(self):
        return self.clock.read(self.cid, self.pid)

    def screen_text(self):
        return ESCAPES.sub(b" ", self.tail).decode("latin-1")

    def quit(self, chunks, prompts, timeout=10.0):
        for c in chunks:
            self.chunk(c)
        answered = set()
        deadline = time.monotonic() + timeout
        while not self.ended and time.monotonic() < deadline:
            done, _ = os.waitpid(self.pid, os.WNOHANG)
            if done:
                self.ended = True
                os.close(self.fd)
                return True
            text = self.screen_text()
            for i, (pattern, answer) in enumerate(prompts):
                if i not in answered and re.search(pattern, text, re.S):
                    answered.add(i)
                    self.tail = b""
                    self.chunk(answer)
                    break
            else:
                self.read_some(0.05)
        killed = False
        if not self.ended:
            os.kill(self.pid, signal.SIGKILL)
            killed = True
        os.waitpid(self.pid, 0)
        os.close(self.fd)
        return not killed


# ---- the measurements ---------------------------------------------------

def typed_keys(n):
    """n keys to type: 49 letters, then Enter, and again."""
    out = []
    for i in range(n):
        out.append("\r" if i % 50 == 49 else chr(ord("a") + i % 26))
    return out


def measure(profile, name, test, rows, cols, files, keys, tov, work):
    home = tempfile.mkdtemp(prefix="home-", dir=work)
    src = files["type"] if test == "type" else files["scroll"]
    path = src
    if test == "type":
        # A copy, in case an editor writes a swap or backup file beside it.
        path = os.path.join(home, "type.c.txt")
        shutil.copyfile(src, path)
    argv = [a.replace("{file}", path).replace("{tov}", tov) for a in profile["cmd"]]
    s = session(argv, rows, cols, home, cpu_clock())
    quit_ok = False
    try:
        if not s.settle(SETTLE_S, first_timeout=15.0):
            raise RuntimeError(f"{name} showed nothing")
        if test == "type":
            for c in profile["type_pre"]:
                s.chunk(c)
            warm, measured = ["#"], typed_keys(keys)
        elif test == "down":
            warm, measured = [None] * rows, [None] * keys
        else:
            warm, measured = [PGDN] * 3, [PGDN] * keys

        def one(k):
            s.send(k if k is not None else (DOWN_APP if s.app_cursor else DOWN))
            return s.settle(QUIET_S, first_timeout=FIRST_BYTE_TIMEOUT_S)

        for k in warm:
            one(k)
        s.settle(SETTLE_S)
        bytes0, cpu0 = s.bytes, s.cpu()
        silent = 0
        latencies = []
        for k in measured:
            t0 = time.perf_counter()
            if not one(k):
                silent += 1
            latencies.append(time.perf_counter() - t0 - QUIET_S)
        # Whatever the last key set going is part of its cost.
        s.settle(SETTLE_S)
        cpu1, bytes1 = s.cpu(), s.bytes
    finally:
        quit_ok = s.quit(profile["quit"], profile["prompts"])
        shutil.rmtree(home, ignore_errors=True)
    return {
        "cpu_us": (cpu1 - cpu0) / keys * 1e6,
        "bytes": (bytes1 - bytes0) / keys,
        "lat_ms": statistics.median(latencies) * 1000,
        "silent": silent,
        "quit_ok": quit_ok,
    }


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tov", default=os.path.join(here, "..", "build", "tov"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--keys", type=int, default=1000)
    ap.add_argument("--editors", default=",".join(PROFILES),
                    help="comma-separated; those not installed are left out")
    ap.add_argument("--sizes", default="80x25,200x60")
    ap.add_argument("--tests", default="type,down,pgdn")
    args = ap.parse_args()

    tov = os.path.abspath(args.tov)
    editors = []
    for e in args.editors.split(","):
        if not e:
            continue
        if e not in PROFILES:
            sys.exit(f"no profile for {e}")
        if e == "tov" and not os.access(tov, os.X_OK):
            sys.exit(f"no editor binary at {tov}")
        if e != "tov" and shutil.which(PROFILES[e]["cmd"][0]) is None:
            print(f"({e} is not installed: left out)")
            continue
        editors.append(e)
    sizes = [tuple(int(v) for v in s.split("x")) for s in args.sizes.split(",")]
    tests = args.tests.split(",")

    work = tempfile.mkdtemp(prefix="tov-keys-")
    try:
        files = {"type": os.path.join(work, "type10k.c.txt"), "scroll": os.path.join(work, "scroll.c.txt")}
        write_file(files["type"], TYPE_LINES)
        write_file(files["scroll"], SCROLL_LINES)
        print(f"files: {TYPE_LINES} lines ({os.path.getsize(files['type'])} bytes), "
              f"{SCROLL_LINES} lines ({os.path.getsize(files['scroll'])} bytes); "
              f"{args.keys} keys, medians of {args.runs} runs")
        print(f"{'test':5} {'size':7} {'editor':6} {'CPU us/key':>10} {'bytes/key':>10} {'latency ms':>10}  runs (CPU us)")
        for test in tests:
            for cols, rows in sizes:
                for e in editors:
                    results = []
                    for _ in range(args.runs):
                        results.append(measure(PROFILES[e], e, test, rows, cols, files, args.keys, tov, work))
                    cpu = statistics.median(r["cpu_us"] for r in results)
                    nbytes = statistics.median(r["bytes"] for r in results)
                    lat = statistics.median(r["lat_ms"] for r in results)
                    silent = max(r["silent"] for r in results)
                    runs = " ".join(f"{r['cpu_us']:.1f}" for r in results)
                    note = f"  ({silent} keys without output)" if silent else ""
                    if not all(r["quit_ok"] for r in results):
                        note += "  (did not quit by its keys: killed)"
                    print(f"{test:5} {cols}x{rows:<4} {e:6} {cpu:10.1f} {nbytes:10.1f} {lat:10.3f}  {runs}{note}",
                          flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
