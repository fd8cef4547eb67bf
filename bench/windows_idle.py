#!/usr/bin/env python3
"""Idle cost of servers with 31 mailboxes present, none pending, for bench/windows_figures.sh.
Usage: windows_idle.py SECONDS WINESERVER_PID LABEL:PROGRAM... (a .exe runs under wine)."""
import ctypes
import os
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_support import make_idle_start_directory, thread_counters  # noqa: E402

IN_OPEN = 0x20
libc = ctypes.CDLL(None, use_errno=True)


def count_opens(directory, seconds):
    """Mailbox files opened in directory during seconds (inotify IN_OPEN)."""
    fd = libc.inotify_init1(os.O_NONBLOCK)
    libc.inotify_add_watch(fd, directory.encode(), IN_OPEN)
    opens = 0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        time.sleep(0.05)
        while True:
            try:
                data = os.read(fd, 65536)
            except BlockingIOError:
                break
            at = 0
            while at < len(data):
                _, mask, _, length = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + length].rstrip(b"\0")
                if mask & IN_OPEN and name.lower().endswith(b".nr3"):
                    opens += 1
                at += 16 + length
    os.close(fd)
    return opens


def measure(label, program, mode, seconds, wineserver):
    with tempfile.TemporaryDirectory() as work:
        make_idle_start_directory(work)
        command = ["wine", program] if program.endswith(".exe") else [program]
        server = subprocess.Popen(command, cwd=work, stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  env=dict(os.environ, QUORVEL_SERVICE=mode))
        time.sleep(4 if program.endswith(".exe") else 1.5)  # start-up, a first look at each box
        s0, c0 = thread_counters(server.pid)
        w0 = thread_counters(wineserver)[1] if wineserver else 0
        t0 = time.monotonic()
        opens = count_opens(work, seconds)
        s1, c1 = thread_counters(server.pid)
        w1 = thread_counters(wineserver)[1] if wineserver else 0
        elapsed = time.monotonic() - t0
        if program.endswith("quorvel.exe"):
            subprocess.run(["wine", "taskkill", "/im", "quorvel.exe"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        else:
            server.stdin.write(b"q\n")
            server.stdin.flush()
        server.wait(20)
        wine_cpu = f"  wineserver CPU {100 * (w1 - w0) / elapsed:5.2f} %" if wineserver else ""
        print(f"{label:14s} {mode:9s} opens/s {opens / elapsed:7.1f}  wakeups/s "
              f"{(s1 - s0) / elapsed:8.1f}  CPU {100 * (c1 - c0) / elapsed:5.2f} % of one core"
              f"{wine_cpu}", flush=True)


def main():
    seconds = float(sys.argv[1])
    wineserver = int(sys.argv[2])
    for mode in ("polling", "rotation"):
        for spec in sys.argv[3:]:
            label, program = spec.split(":", 1)
            measure(label, program, mode, seconds, wineserver if program.endswith(".exe") else 0)


if __name__ == "__main__":
    main()
