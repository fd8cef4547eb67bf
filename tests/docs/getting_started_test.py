#!/usr/bin/env python3
"""Runs the commands of a walkthrough document and compares what they print with the document.

Usage: getting_started_test.py DOCUMENT BIN_DIR...

Each ```console block holds commands ("$ COMMAND") each followed by its output; a line "..."
ends an output that the document shortens. The commands run in order in one scratch directory,
with BIN_DIRs first on PATH; "$ cd DIR && quorvel-console" starts the server there in the
background, its EventLog compared with the block. A plain ``` block of "poste" lines must
appear, in order, in the EventLog of the commands before it. Dates, times and the scratch
directory are masked on both sides. A catalogue (quorvel-station cat) comes in the host
directory's order, which differs between file systems: its lines are compared as a set.
"""
import os
import re
import subprocess
import sys
import tempfile
import time


def blocks(document):
    """(kind, lines) for each fenced block: kind "console" or "text"."""
    found = []
    kind = None
    lines = []
    for line in document.splitlines():
        fence = re.match(r"^```(\w*)\s*$", line)
        if fence and kind is None:
            kind = "console" if fence.group(1) == "console" else (fence.group(1) or "text")
            lines = []
        elif fence:
            found.append((kind, lines))
            kind = None
        elif kind is not None:
            lines.append(line)
    return found


def commands(lines):
    """(command, expected output lines, shortened) for each "$ " line of a console block."""
    result = []
    for line in lines:
        if line.startswith("$ "):
            result.append([line[2:], [], False])
        elif result and line == "...":
            result[-1][2] = True
        elif result:
            result[-1][1].append(line)
    return result


def masked(text, scratch):
    text = text.replace(scratch, "/home/you")
    text = re.sub(r"\b\d\d/\d\d/\d\d\d\d\b", "DD/MM/YYYY", text)
    text = re.sub(r"\b\d\d/\d\d/\d\d\b", "DD/MM/YY", text)
    text = re.sub(r"\b\d\d:\d\d:\d\d\b", "hh:mm:ss", text)
    return text


def main():
    document_path, bin_dirs = sys.argv[1], [os.path.abspath(d) for d in sys.argv[2:]]
    with open(document_path, encoding="utf-8") as f:
        document = f.read()
    env = dict(os.environ)
    env["PATH"] = os.pathsep.join(bin_dirs + [env.get("PATH", "")])
    env["LC_ALL"] = "C.UTF-8"
    failures = []
    console = None
    with tempfile.TemporaryDirectory() as scratch_dir:
        scratch = os.path.realpath(scratch_dir)
        home = os.path.join(scratch, "home-you")
        os.makedirs(home)
        log_path = os.path.join(scratch, "eventlog.txt")
        status = 0
        try:
            for kind, lines in blocks(document):
                if kind == "text" and lines and lines[0].startswith("poste "):
                    time.sleep(0.3)
                    with open(log_path, encoding="utf-8") as f:
                        log = f.read().splitlines()
                    at = 0
                    for line in lines:
                        while at < len(log) and log[at] != line:
                            at += 1
                        if at == len(log):
                            failures.append("EventLog line not found in order: %r" % line)
                            break
                        at += 1
                    continue
                if kind != "console":
                    continue
                for command, expected, shortened in commands(lines):
                    server = re.match(r"^cd (\S+) && quorvel-console$", command)
                    if server:
                        log = open(log_path, "w", encoding="utf-8")
                        console = subprocess.Popen(
                            ["quorvel-console"], cwd=os.path.join(home, server.group(1)),
                            env=env, stdin=subprocess.PIPE, stdout=log,
                            stderr=subprocess.DEVNULL)
                        deadline = time.time() + 10
                        while True:
                            with open(log_path, encoding="utf-8") as f:
                                got = f.read()
                            if got.count("\n") >= len(expected) or time.time() > deadline:
                                break
                            time.sleep(0.05)
                    else:
                        run = subprocess.run(
                            ["bash", "-c", "(exit %d); %s" % (status, command)], cwd=home,
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            timeout=60)
                        status = run.returncode
                        got = run.stdout.decode("utf-8", "replace")
                    got_lines = masked(got, home).splitlines()
                    want_lines = [masked(line, "/home/you") for line in expected]
                    if shortened:
                        got_lines = got_lines[:len(want_lines)]
                    if re.search(r"quorvel-station .*\bcat\b", command):
                        got_lines, want_lines = sorted(got_lines), sorted(want_lines)
                    if got_lines != want_lines:
                        failures.append("$ %s\n--- document\n%s\n--- program\n%s" % (
                            command, "\n".join(want_lines), "\n".join(got_lines)))
        finally:
            if console:
                console.stdin.write(b"q\n")
                console.stdin.close()
                console.wait(timeout=10)
    for failure in failures:
        print("MISMATCH " + failure + "\n")
    print("%s: %d mismatches" % (document_path, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
