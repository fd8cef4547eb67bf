#!/usr/bin/env python3
"""The web console of the Windows programs under Wine, asked from the Linux side: the console
quorvel-console.exe started with --http, and the window quorvel.exe with QUORVEL_HTTP, each in
a temporary start directory, tell their address, answer /api/status and /api/stations, and a
station's request posted through its mailbox shows on the station's tile.

Usage: wine_console_test.py WINE CONSOLE_EXE [WINDOW_EXE]
(the window needs a display: DISPLAY, as the Windows stage of scripts/test.sh sets it)
Exit status 0: passed; 1: failed."""
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

from station_files import DATE, NETWORK_APPLICATION, post_and_wait, start_directory

# The first start of a program under Wine may take a while.
START_SECONDS = 90


class WineProgram:
    """A Windows program under Wine in a start directory; its standard error read as it comes."""

    def __init__(self, wine, program, start, arguments=(), environment=None):
        self.process = subprocess.Popen([wine, program, *arguments], cwd=start,
                                        env=dict(os.environ, **(environment or {})),
                                        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True, errors='replace')
        self.lines = []
        self.changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stderr:
            with self.changed:
                self.lines.append(line.rstrip('\n'))
                self.changed.notify_all()
        with self.changed:
            self.lines.append(None)  # the end of the stream
            self.changed.notify_all()

    def wait_for_line(self, pattern, seconds):
        """The first match of pattern in a line of standard error, or None."""
        deadline = time.monotonic() + seconds
        with self.changed:
            while True:
                for line in self.lines:
                    match = line is not None and re.search(pattern, line)
                    if match:
                        return match
                if None in self.lines or not self.changed.wait(deadline - time.monotonic()):
                    return None

    def stderr_text(self):
        with self.changed:
            return '\n'.join(line for line in self.lines if line is not None)

    def quit(self, seconds=30):
        """q on standard input, as an operator at the console ends it; its exit status."""
        try:
            self.process.stdin.write('q\n')
            self.process.stdin.flush()
        except OSError:
            pass
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            return None

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def get_json(url, path):
    with urllib.request.urlopen(url.rstrip('/') + path, timeout=10) as answer:
        return answer.status, json.loads(answer.read().decode())


def check_serving(program, start, station, failures):
    """The API of the program's web console before and after a request of station."""
    match = program.wait_for_line(r'console web: (http://127\.0\.0\.1:\d+/)', START_SECONDS)
    if not match:
        failures.append('no address told:\n' + program.stderr_text())
        return
    url = match.group(1)
    # The address is told before the server starts: its first status line follows.
    deadline = time.monotonic() + 30
    status, answer = get_json(url, '/api/status')
    while not answer.get('mode') and time.monotonic() < deadline:
        time.sleep(0.2)
        status, answer = get_json(url, '/api/status')
    if status != 200 or answer.get('mode') not in ('polling', 'rotation', 'immediate'):
        failures.append(f'/api/status: {status} {answer}')
    # The start directory in its Windows form: Wine's Z: drive is the root of the Linux side.
    windows_start = 'Z:' + os.path.realpath(start).replace('/', '\\')
    if answer.get('start_directory', '').rstrip('\\').lower() != windows_start.lower():
        failures.append(f'start directory {answer.get("start_directory")!r}, '
                        f'not {windows_start!r}')
    status, stations = get_json(url, '/api/stations')
    if status != 200 or [tile.get('station') for tile in stations] != list(range(1, 32)):
        failures.append(f'/api/stations: {status} {stations}')

    if post_and_wait(start, station, NETWORK_APPLICATION, DATE) is None:
        failures.append(f'station {station}: no reply in its mailbox')
        return
    # The tile follows the reply by a batch of events.
    deadline = time.monotonic() + 10
    tile = {}
    while time.monotonic() < deadline and tile.get('served') != 1:
        tile = get_json(url, '/api/stations')[1][station - 1]
        time.sleep(0.05)
    last = tile.get('last') or {}
    if tile.get('served') != 1 or last.get('command') != 'date' or last.get('error') != 0:
        failures.append(f'tile {station} after its date request: {tile}')
    others = [t['station'] for t in get_json(url, '/api/stations')[1]
              if t['station'] != station and t['state'] != 'never-seen']
    if others:
        failures.append(f'stations that made no request show as seen: {others}')


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 1
    wine, console = sys.argv[1], os.path.abspath(sys.argv[2])
    window = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    entries = [('QUORVEL APP', 1, 'APP', 'BIN')]
    no_token = {'QUORVEL_HTTP_TOKEN': ''}
    failures = []

    with tempfile.TemporaryDirectory(prefix='quorvel-wine-web-') as root:
        start = start_directory(os.path.join(root, 'console'), entries)
        program = WineProgram(wine, console, start, ['--http', '127.0.0.1:0'], no_token)
        try:
            check_serving(program, start, 4, failures)
            status = program.quit()
            if status != 0:
                failures.append(f'the console ended with {status} after q')
        finally:
            program.end()

        # The token file of an address beyond loopback: Wine turns its access list (its owner
        # alone) into the Unix mode, which others cannot read.
        start = start_directory(os.path.join(root, 'token'), entries)
        program = WineProgram(wine, console, start, ['--http', '0.0.0.0:0'], no_token)
        try:
            if not program.wait_for_line(r'console web: http://0\.0\.0\.0:\d+/\?token=',
                                         START_SECONDS):
                failures.append('no address with a token told:\n' + program.stderr_text())
            else:
                mode = os.stat(os.path.join(start, 'quorvel-http.token')).st_mode
                if mode & 0o007:
                    failures.append(f'the token file can be read by others: {oct(mode)}')
            program.quit()
        finally:
            program.end()

        if window and os.environ.get('DISPLAY'):
            start = start_directory(os.path.join(root, 'window'), entries)
            program = WineProgram(wine, window, start,
                                  environment=dict(no_token, QUORVEL_HTTP='127.0.0.1:0'))
            try:
                check_serving(program, start, 6, failures)
            finally:
                program.end()
        elif window:
            print('the window not tried: no display')

    for failure in failures:
        print('FAIL: ' + failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
