#!/usr/bin/env python3
"""The web console tells the truth and costs what it must, against the real quorvel-console:
a unit's listing is announced only when it changed, a large unit is paged by name with its
count, a name of any bytes is shown and downloadable, an application padded with zero bytes is
cut, a stuck station says why, and an event stream taken up again from a log id loses nothing
and repeats nothing.

Usage: console_truth_test.py CONSOLE STATION
Exit status 0: passed; 1: failed."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

from station_files import DATE, NETWORK_APPLICATION, post_and_wait, start_directory
from stream_client import open_stream

NOBODY = 65534


class Console:
    """quorvel-console serving start with its web console on a free port of loopback; as the
    user nobody when run as root (so that file permissions hold for it)."""

    def __init__(self, console, start, as_nobody=False):
        environment = dict(os.environ, QUORVEL_HTTP='127.0.0.1:0')
        environment.pop('QUORVEL_HTTP_TOKEN', None)
        command = [console]
        if as_nobody:
            command = ['setpriv', f'--reuid={NOBODY}', f'--regid={NOBODY}', '--clear-groups',
                       console]
        self.process = subprocess.Popen(command, cwd=start, env=environment,
                                        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        self.url = None
        for line in self.process.stderr:
            match = re.search(r'console web: (http://\S+)', line)
            if match:
                self.url = match.group(1)
                break
        threading.Thread(target=lambda: [None for _ in self.process.stderr], daemon=True).start()

    def get(self, path):
        with urllib.request.urlopen(self.url + path.lstrip('/'), timeout=20) as answer:
            return answer.read()

    def json(self, path):
        return json.loads(self.get(path))

    def wait_tile(self, station, predicate, seconds=5):
        """Station's tile once predicate holds of it (or as it is after seconds)."""
        deadline = time.monotonic() + seconds
        while True:
            tile = self.json('api/stations')[station - 1]
            if predicate(tile) or time.monotonic() > deadline:
                return tile
            time.sleep(0.05)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Stream:
    """An event stream read on a thread: its messages (the last log id it brought, data) as they
    come."""

    def __init__(self, url, after=None):
        port = int(url.rstrip('/').rsplit(':', 1)[1])
        status, self.stream, head = open_stream(port, after=after, timeout=60)
        if status != 101:
            raise RuntimeError('the event stream was refused: ' + head)
        self.messages = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        last_id = None
        try:
            while True:
                data = self.stream.message()
                last_id = max([line['id'] for line in data.get('log', [])], default=last_id)
                with self.lock:
                    self.messages.append((last_id, data))
        except (OSError, ValueError, AttributeError):  # closed by the test
            pass

    def close(self):
        self.stream.close()

    def taken(self):
        with self.lock:
            return list(self.messages)

    def wait(self, predicate, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for message in self.taken():
                if predicate(message[1]):
                    return message[1]
            time.sleep(0.05)
        return None



def files_changed(stream):
    changed = set()
    for _, data in stream.taken():
        changed.update(data.get('files_changed', []))
    return changed


def check_listing_sent_when_changed(console, station, start, failures):
    stream = Stream(console.url)
    if not stream.wait(lambda data: data.get('snapshot'), 10):
        failures.append('no snapshot on the event stream')
        return
    time.sleep(2.5)  # the first look at the units, then none while nothing changes
    stream.messages.clear()
    for _ in range(3):
        if not post_and_wait(start, 4, NETWORK_APPLICATION, DATE):
            failures.append('a date request was not served')
    station(4, 'cat', 'B:')
    time.sleep(2.5)
    if files_changed(stream):
        failures.append(f'listings announced after requests that change no file: {files_changed(stream)}')
    program = os.path.join(start, 'program.bin')
    with open(program, 'wb') as f:
        f.write(b'x' * 300)
    station(4, 'put', program, 'B:NEW.DAT')
    if not stream.wait(lambda data: 'B' in data.get('files_changed', []), 3):
        failures.append('a file written by a station did not announce B:')
    stream.messages.clear()
    with open(os.path.join(start, 'b', 'FROMHOST.TXT'), 'w') as f:
        f.write('host')
    if not stream.wait(lambda data: 'B' in data.get('files_changed', []), 5):
        failures.append('a file added on the host did not announce B: within 5 s')
    stream.messages.clear()
    station(9, 'print', 'Bonjour')
    printed = stream.wait(lambda data: 'printer' in data.get('files_changed', []), 3)
    if not printed or (printed.get('status', {}).get('last_print') or {}).get('station') != 9:
        failures.append(f'a print did not announce the spool with its station ({printed})')
    stream.close()


def check_paging(console, start, failures):
    unit = os.path.join(start, 'b')
    for name in os.listdir(unit):
        os.remove(os.path.join(unit, name))
    for i in range(2000):
        open(os.path.join(unit, f'F{i:05d}.DAT'), 'w').close()
    exactly = console.json('api/units/B')
    if exactly['total'] != 2000 or exactly['truncated'] or len(exactly['files']) != 2000:
        failures.append(f'2000 files: total {exactly["total"]}, truncated {exactly["truncated"]}')
    for i in range(2000, 4500):
        open(os.path.join(unit, f'F{i:05d}.DAT'), 'w').close()
    names, after, pages = [], None, 0
    while pages < 10:
        page = console.json('api/units/B' + (f'?after={after}' if after else ''))
        pages += 1
        if page['total'] != 4500:
            failures.append(f'a page tells {page["total"]} files, not 4500')
        names += [file['name'] for file in page['files']]
        if not page['truncated']:
            break
        after = page['next_after']
    if names != [f'F{i:05d}.DAT' for i in range(4500)] or pages != 3:
        failures.append(f'paging by name gave {len(names)} names in {pages} pages')


def check_names(console, start, failures):
    unit = os.path.join(start, 'b')
    raw = b'NON\xe9 ACC.TXT'
    with open(os.path.join(unit.encode(), raw), 'wb') as f:
        f.write(b'accented')
    listing = console.json('api/units/B')
    found = [file for file in listing['files'] if file['name'] == 'NON\u00e9 ACC.TXT']
    if not found:
        failures.append(f'the Windows-1252 name is not shown as station text: '
                        f'{[f["name"] for f in listing["files"] if f["name"].startswith("NON")]}')
        return
    try:
        body = console.get('api/units/B/file?name=' + found[0]['key'])
    except urllib.error.HTTPError as error:
        body = f'HTTP {error.code}'.encode()
    if body != b'accented':
        failures.append(f'the file of a non-UTF-8 name is not downloadable by its key ({body!r})')


def check_resume(console, start, failures):
    first = Stream(console.url)
    snapshot = first.wait(lambda data: data.get('snapshot'), 10)
    if not snapshot:
        failures.append('no snapshot')
        return
    time.sleep(0.5)
    last_id = max(message[0] for message in first.taken())
    first.close()
    # While no page follows, lines come.
    for _ in range(5):
        post_and_wait(start, 6, NETWORK_APPLICATION, DATE)
    for _ in range(2):
        stream = Stream(console.url, last_id)
        again = stream.wait(lambda data: data.get('snapshot'), 10)
        stream.close()
        if not again or again.get('resumed_after') != last_id:
            failures.append(f'the stream did not resume after {last_id}')
            continue
        ids = [line['id'] for line in again['log']]
        missing = [i for i in range(last_id + 1, ids[-1] + 1) if i not in ids] if ids else ['all']
        if not ids or ids[0] != last_id + 1 or missing or len(set(ids)) != len(ids):
            failures.append(f'resumed log from {ids[:1]} to {ids[-1:]}, missing {missing[:5]}')
        if not any('poste 06' in line['text'] for line in again['log']):
            failures.append('the lines served while away are not in the resumed stream')
    # A first snapshot holds every line the server keeps, not the last 500.
    for _ in range(120):
        post_and_wait(start, 7, NETWORK_APPLICATION, DATE)
    status = console.json('api/status')
    stream = Stream(console.url)
    full = stream.wait(lambda data: data.get('snapshot'), 10)
    stream.close()
    if full and len(full['log']) != min(status['log_last_id'], 4000):
        failures.append(f'the snapshot holds {len(full["log"])} lines of {status["log_last_id"]}')


def check_stuck_and_application(console_binary, station_tool, failures):
    """A mailbox the server may read and not write, holding a request: the tile says stuck and
    why; a boot of an application whose name NR3.DAT pads with zero bytes."""
    root = tempfile.mkdtemp(prefix='quorvel-truth-')
    start = start_directory(root, [])
    entry = b'QUORVEL APP'.ljust(32, b' ') + bytes([1]) + b'APP\0\0\0\0\0' + b'BIN'
    nr3 = bytearray(28)
    nr3[27] = 1
    with open(os.path.join(start, 'a', 'NR3.DAT'), 'wb') as f:
        f.write(bytes(nr3) + entry)
    with open(os.path.join(start, 'a', 'APP.BIN'), 'wb') as f:
        f.write(bytes(range(256)))
    as_nobody = os.geteuid() == 0
    request = bytearray(128)
    request[0], request[2], request[3] = 24, NETWORK_APPLICATION, DATE
    with open(os.path.join(start, 'p10.nr3'), 'wb') as f:
        f.write(request)
    os.chmod(os.path.join(start, 'p10.nr3'), 0o444)
    if as_nobody:
        for directory, subdirectories, files in os.walk(start):
            for name in [directory] + [os.path.join(directory, n) for n in files + subdirectories]:
                if not name.endswith('p10.nr3'):
                    os.chown(name, NOBODY, NOBODY)
    console = Console(console_binary, start, as_nobody)
    try:
        if not console.url:
            failures.append('the console told no address')
            return
        stream = Stream(console.url)
        stuck = stream.wait(lambda data: any(
            tile['station'] == 10 and tile['state'] == 'stuck' and 'p10.nr3' in tile.get('problem', '')
            for tile in data.get('stations', [])), 8)
        if not stuck:
            tiles = [t for _, d in stream.taken() for t in d.get('stations', []) if t['station'] == 10]
            failures.append(f'station 10 is not told stuck with its reason: {tiles[-1:]}')
        boot = [station_tool, '-C', start, '-s', '5', 'boot', 'QUORVEL APP', '-o', os.devnull]
        if as_nobody:
            boot = ['setpriv', f'--reuid={NOBODY}', f'--regid={NOBODY}', '--clear-groups'] + boot
        # The server loads the descriptor up to its first zero byte ("APP"): whether the file is
        # found or not, the tile names the entry as the server reads it.
        subprocess.run(boot, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
        tile = console.wait_tile(5, lambda tile: tile['last'] is not None)
        if tile['application'] != 'A:APP.BIN':
            failures.append(f'the padded application shows as {tile["application"]!r}')
        unknown = [station_tool, '-C', start, '-s', '6', 'boot', 'INCONNUE', '-o', os.devnull]
        if as_nobody:
            unknown = ['setpriv', f'--reuid={NOBODY}', f'--regid={NOBODY}', '--clear-groups'] + unknown
        subprocess.run(unknown, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
        last = console.wait_tile(6, lambda tile: tile['last'] is not None)['last'] or {}
        if last.get('error') is not None or 'non trouvée' not in last.get('error_text', ''):
            failures.append(f'an unknown application shows {last}')
        stream.close()
    finally:
        console.stop()
        shutil.rmtree(root, ignore_errors=True)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 1
    console_binary, station_tool = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    root = tempfile.mkdtemp(prefix='quorvel-truth-')
    start = start_directory(root, [('QUORVEL APP', 1, 'APP', 'BIN')])
    with open(os.path.join(start, 'b', 'NOTES.TXT'), 'w') as f:  # a catalogue of one entry
        f.write('notes')
    console = Console(console_binary, start)
    failures = []

    def station(number, *arguments):
        subprocess.run([station_tool, '-C', start, '-s', str(number), *arguments],
                       stdout=subprocess.DEVNULL, check=True, timeout=20)

    try:
        if not console.url:
            print('FAIL: the console told no address')
            return 1
        for check in (lambda: check_listing_sent_when_changed(console, station, start, failures),
                      lambda: check_names(console, start, failures),
                      lambda: check_resume(console, start, failures),
                      lambda: check_paging(console, start, failures)):
            check()
    finally:
        console.stop()
        shutil.rmtree(root, ignore_errors=True)
    check_stuck_and_application(console_binary, station_tool, failures)
    for failure in failures:
        print('FAIL: ' + failure)
    if not failures:
        print('PASS')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
