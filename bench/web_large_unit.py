#!/usr/bin/env python3
"""A unit of many files through the web console (figure of docs/web-console.md).

Usage: bench/web_large_unit.py BUILD_DIR [FILES [ROUNDS]]

Makes FILES (default 200,000) empty files on B: of a real quorvel-console with the web console
on, then asks /api/units/B 24 times at once, ROUNDS times (default 3), and pages once through
the whole unit by name. Prints the time of one listing (first page, a page further on), its
size, the server's resident memory before and after each round of 24, and whether paging gave
every name once."""
import concurrent.futures
import json
import os
import shutil
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
from browser_test import start_console  # noqa: E402
from station_files import start_directory  # noqa: E402


def resident_kb(pid):
    with open(f'/proc/{pid}/status') as status:
        for line in status:
            if line.startswith('VmRSS'):
                return int(line.split()[1])
    return 0


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 1
    build = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 200_000
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    console = os.path.abspath(os.path.join(build, 'apps/console/quorvel-console'))
    root = tempfile.mkdtemp(prefix='quorvel-large-')
    start = start_directory(root, [])
    unit = os.path.join(start, 'b')
    for i in range(count):
        open(os.path.join(unit, f'F{i:07d}.DAT'), 'wb').close()
    server, url = start_console(console, start)
    try:
        def get(path):
            began = time.monotonic()
            with urllib.request.urlopen(url + path, timeout=120) as answer:
                body = answer.read()
            return time.monotonic() - began, body

        took, body = get('api/units/B')
        first = json.loads(body)
        print(f'{count} files: first page {took * 1000:.0f} ms, {len(body)} bytes, '
              f'{len(first["files"])} names, total {first["total"]}, truncated {first["truncated"]}')
        took, _ = get(f'api/units/B?after=F{count // 2:07d}.DAT')
        print(f'a page from the middle: {took * 1000:.0f} ms')
        for round_number in range(rounds):
            before = resident_kb(server.pid)
            began = time.monotonic()
            with concurrent.futures.ThreadPoolExecutor(24) as pool:
                list(pool.map(lambda _: get('api/units/B'), range(24)))
            print(f'round {round_number + 1}: 24 listings at once in {time.monotonic() - began:.2f} s, '
                  f'VmRSS {before} kB before, {resident_kb(server.pid)} kB after', flush=True)
        names, after, pages = [], '', 0
        while True:
            _, body = get('api/units/B' + (f'?after={after}' if after else ''))
            page = json.loads(body)
            pages += 1
            names += [file['name'] for file in page['files']]
            if not page['truncated']:
                break
            after = page['next_after']
        print(f'paged through in {pages} pages: {len(names)} names, '
              f'{"each once, in order" if names == sorted(set(names)) and len(names) == count else "WRONG"}')
        return 0
    finally:
        server.terminate()
        server.wait(timeout=10)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
