#!/usr/bin/env python3
"""From a reply written to its line on the page, in a real browser (figure of
docs/performance.md).

Usage: bench/web_browser_latency.py BUILD_DIR [SAMPLES [BUSY_STATIONS]]

Starts the real quorvel-console with the web console on, loads its page in headless Chromium
(driven through its DevTools pipe, as tests/web/browser_test.py does) and has one station ask
for the date SAMPLES times (default 200; one request, one reply each), one at a time, at random moments
against the web console's batches. The page records the wall-clock time at which each new
EventLog line was in the page and painted (the next animation frame after it was added); the
reply's time is the station mailbox's modification time once the station has it (the server's
write of the reply is the mailbox's last change). Both are the machine's wall clock. With
BUSY_STATIONS (default 8), as many other stations ask for catalogues without pause meanwhile, so
the web console gathers its events in batches as under load. Prints p50, p90, p99 and the worst,
and the same from the moment the station was started (which includes the request itself)."""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
from browser_test import Browser, open_page, start_console, stop, wait_for  # noqa: E402
from station_files import start_directory  # noqa: E402

# Kept in the page: [wall-clock ms when painted, id of the newest EventLog line of station 4].
NEWEST = "(logLines.findLast(line => line.text.startsWith('poste 04:'))?.id ?? 0)"
RECORDER = """
window.__painted = [];
new MutationObserver(() => {
  const newest = """ + NEWEST + """;
  requestAnimationFrame(() => window.__painted.push([Date.now(), newest]));
}).observe(document.getElementById('log'), {childList: true, subtree: true, characterData: true});
true
"""


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 1
    build = sys.argv[1]
    samples = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    busy_stations = int(sys.argv[3]) if len(sys.argv) > 3 else 8
    console = os.path.abspath(os.path.join(build, 'apps/console/quorvel-console'))
    station_tool = os.path.abspath(os.path.join(build, 'tools/station/quorvel-station'))
    chromium = shutil.which('chromium') or shutil.which('chromium-browser')
    if not chromium:
        print('no chromium on this machine (Debian package "chromium")')
        return 1

    start = start_directory(tempfile.mkdtemp(prefix='quorvel-latency-'),
                            [('QUORVEL APP', 1, 'APP', 'BIN')])
    with open(os.path.join(start, 'b', 'NOTES.TXT'), 'wb') as f:  # a catalogue with one entry
        f.write(b'notes')
    server, url = start_console(console, start)
    browser = None
    profile = tempfile.mkdtemp(prefix='quorvel-chromium-')
    try:
        if not url:
            print('the server told no address')
            return 1
        browser = Browser(chromium, profile)
        _, evaluate = open_page(browser, url)
        if not wait_for(evaluate,
                        "document.getElementById('link-state')?.textContent === 'en ligne'", 10):
            print('the page did not follow the event stream')
            return 1
        evaluate(RECORDER)

        stop_busy = threading.Event()

        def busy(number):
            while not stop_busy.is_set():
                subprocess.run([station_tool, '-C', start, '-s', str(number), 'cat', 'B:'],
                               stdout=subprocess.DEVNULL, check=True, timeout=20)

        busy_threads = [threading.Thread(target=busy, args=(10 + i,)) for i in range(busy_stations)]
        for thread in busy_threads:
            thread.start()
        mailbox = os.path.join(start, 'p04.nr3')

        from_reply, from_start, missing = [], [], 0
        for _ in range(samples):
            time.sleep(random.uniform(0.25, 0.45))  # earlier lines are all on the page by now
            newest_before = evaluate(NEWEST)
            started = time.time()
            subprocess.run([station_tool, '-C', start, '-s', '4', 'date'],
                           stdout=subprocess.DEVNULL, check=True, timeout=20)
            replied = os.stat(mailbox).st_mtime_ns / 1e9
            painted = None
            wait_until = time.monotonic() + 2
            while painted is None and time.monotonic() < wait_until:
                for when, newest in evaluate('window.__painted.splice(0)') or []:
                    if newest > newest_before and painted is None:
                        painted = when / 1000
                if painted is None:
                    time.sleep(0.005)
            if painted is None:
                missing += 1
                continue
            from_reply.append((painted - replied) * 1000)
            from_start.append((painted - started) * 1000)
        stop_busy.set()
        for thread in busy_threads:
            thread.join()

        print(f'samples {len(from_reply)} of {samples} (not seen within 2 s: {missing}), '
              f'{busy_stations} other stations busy')
        for name, values in (('from the reply', from_reply), ('from the request', from_start)):
            print(f'{name:17s} ms  p50 {percentile(values, 0.5):6.1f}  '
                  f'p90 {percentile(values, 0.9):6.1f}  p99 {percentile(values, 0.99):6.1f}  '
                  f'max {max(values):6.1f}')
        return 0 if missing == 0 else 1
    finally:
        stop(browser, server, start, profile)


if __name__ == '__main__':
    sys.exit(main())
