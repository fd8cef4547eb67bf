#!/usr/bin/env python3
"""What open pages of the web console cost a busy server (figure of docs/web-console.md).

Usage: bench/web_page_cost.py BUILD_DIR [SECONDS [ROUNDS]]

One real quorvel-console with the web console on; four stations busy, each asking five times a
second at a steady pace, whatever the machine's load, so that every window serves the same
requests (the quorvel-station tool: catalogues of B:, dates, and one file written on B: in five
requests, so that the units do change); headless Chromium (as tests/web/browser_test.py drives it). In each
round, SECONDS (default 20) with no page open, then with one page, then with four, all in the
same run: the server process's CPU (its threads' schedstat) and the requests it served in each
window. Prints, per case, the CPU seconds per window and per thousand requests, and the extra
CPU beside no page in the same run (the goal: at most 10 %); and the web console's own threads'
CPU, whose growth is what the pages cost, free of the noise of the server's thread."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
from bench_support import thread_counters  # noqa: E402
from browser_test import Browser, open_page, start_console, stop, wait_for  # noqa: E402
from station_files import start_directory  # noqa: E402

PACE = 0.2  # seconds between two requests of a busy station


def main_thread_cpu(pid):
    """CPU seconds of the process's first thread: the server's, where stations are served."""
    with open(f'/proc/{pid}/task/{pid}/schedstat') as schedstat:
        return int(schedstat.read().split()[0]) / 1e9


def served(url):
    with urllib.request.urlopen(url + 'api/status', timeout=10) as answer:
        return json.loads(answer.read())['requests_served']


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 1
    build = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    console = os.path.abspath(os.path.join(build, 'apps/console/quorvel-console'))
    station_tool = os.path.abspath(os.path.join(build, 'tools/station/quorvel-station'))
    chromium = shutil.which('chromium') or shutil.which('chromium-browser')
    if not chromium:
        print('no chromium on this machine (Debian package "chromium")')
        return 1
    start = start_directory(tempfile.mkdtemp(prefix='quorvel-pagecost-'),
                            [('QUORVEL APP', 1, 'APP', 'BIN')])
    for i in range(20):
        with open(os.path.join(start, 'b', f'NOTE{i:02d}.TXT'), 'wb') as f:
            f.write(b'notes' * 100)
    program = os.path.join(start, 'data.bin')
    with open(program, 'wb') as f:
        f.write(bytes(range(256)) * 4)
    server, url = start_console(console, start)
    browser = None
    profile = tempfile.mkdtemp(prefix='quorvel-chromium-')
    stop_busy = threading.Event()
    busy_threads = []
    try:
        if not url:
            print('the server told no address')
            return 1

        def busy(number):
            turn = 0
            due = time.monotonic()
            while not stop_busy.is_set():
                due += PACE
                time.sleep(max(0.0, due - time.monotonic()))
                turn += 1
                command = (['put', program, f'B:OUT{number}.DAT'] if turn % 5 == 0 else
                           ['date'] if turn % 2 == 0 else ['cat', 'B:'])
                subprocess.run([station_tool, '-C', start, '-s', str(number), *command],
                               stdout=subprocess.DEVNULL, check=True, timeout=20)

        busy_threads = [threading.Thread(target=busy, args=(10 + i,)) for i in range(4)]
        for thread in busy_threads:
            thread.start()
        browser = Browser(chromium, profile)
        time.sleep(2)
        figures = {0: [0.0, 0, 0.0], 1: [0.0, 0, 0.0], 4: [0.0, 0, 0.0]}
        print('load average at start:', open('/proc/loadavg').read().split()[:3], flush=True)
        for _ in range(rounds):
            for pages in (0, 1, 4):
                targets = []
                for _ in range(pages):
                    session, evaluate = open_page(browser, url)
                    targets.append(session)
                    wait_for(evaluate,
                             "document.getElementById('link-state')?.textContent === 'en ligne'",
                             10)
                time.sleep(2)  # the pages' first reads
                _, cpu0 = thread_counters(server.pid)
                main0 = main_thread_cpu(server.pid)
                requests0 = served(url)
                time.sleep(seconds)
                _, cpu1 = thread_counters(server.pid)
                main1 = main_thread_cpu(server.pid)
                requests1 = served(url)
                figures[pages][0] += cpu1 - cpu0
                figures[pages][1] += requests1 - requests0
                figures[pages][2] += (cpu1 - cpu0) - (main1 - main0)
                for session in targets:  # the page leaves: its stream ends
                    browser.send('Page.navigate', {'url': 'about:blank'}, session=session)
        base_cpu, base_requests, _ = figures[0]
        base = base_cpu / max(1, base_requests)
        base_web = figures[0][2]
        for pages, (cpu, requests, web) in figures.items():
            per = cpu / max(1, requests)
            print(f'{pages} page(s): CPU {cpu / rounds:.3f} s per {seconds:.0f} s, '
                  f'{requests / rounds / seconds:.1f} requests/s, {per * 1e6:.1f} us per request'
                  + ('' if pages == 0 else f', {100 * (cpu / base_cpu - 1):+.1f} % beside no page'
                                            f' ({100 * (per / base - 1):+.1f} % per request)'),
                  flush=True)
            # The web console's own threads (all but the server's): what the pages add, without
            # the noise of the server's thread, whose work the pages do not change.
            print(f'    web console threads: {web / rounds * 1000:.1f} ms per {seconds:.0f} s'
                  + ('' if pages == 0 else
                     f', {100 * (web - base_web) / base_cpu:+.1f} % of the no-page CPU'),
                  flush=True)
        print('load average at end:', open('/proc/loadavg').read().split()[:3], flush=True)
        return 0
    finally:
        stop_busy.set()
        for thread in busy_threads:
            thread.join()
        stop(browser, server, start, profile)


if __name__ == '__main__':
    sys.exit(main())
