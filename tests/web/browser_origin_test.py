#!/usr/bin/env python3
"""The web console against pages of other sites, in headless Chromium:
- DNS rebinding: a page served as evil.example, a name the browser resolves to 127.0.0.1
  (--host-resolver-rules), reads nothing of the console with fetch (403 for its Host);
- a page of another origin (a server of its own on loopback) opening twenty event streams to the
  console takes none of its slots: the operator's page still gets its stream.

Usage: browser_origin_test.py CONSOLE
Exit status 0: passed; 77: skipped (no chromium); 1: failed."""
import http.server
import json
import os
import shutil
import sys
import tempfile
import threading
import time
import urllib.request

from browser_test import SKIP, Browser, open_page, start_console, stop
from station_files import start_directory

ATTACK = '''<!DOCTYPE html><html><body><script>
window.streams = [];
const address = CONSOLE.replace(/^http/, 'ws') + 'api/events';
for (let i = 0; i < 20; ++i) { window.streams.push(new WebSocket(address)); }
</script></body></html>'''


def main():
    console = os.path.abspath(sys.argv[1])
    chromium = shutil.which('chromium') or shutil.which('chromium-browser')
    if not chromium:
        print('SKIP: no chromium on this machine (Debian package "chromium")')
        return SKIP
    root = tempfile.mkdtemp(prefix='quorvel-web-origin-')
    start = start_directory(root, [])
    with open(os.path.join(start, 'b', 'LISEZMOI.TXT'), 'w') as f:
        f.write('secret of the unit')
    server, url = start_console(console, start)
    failures = []
    browser = None
    attacker = None
    try:
        port = int(url.rsplit(':', 1)[1].strip('/'))

        def status():
            with urllib.request.urlopen(url + 'api/status', timeout=5) as answer:
                return json.loads(answer.read())

        deadline = time.monotonic() + 10
        while not status().get('work_directory') and time.monotonic() < deadline:
            time.sleep(0.1)
        # Another site on loopback, at a port of its own.
        page = ATTACK.replace('CONSOLE', json.dumps(url)).encode()

        class Attack(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header('Content-Type', 'text/html')
                self.end_headers()
                self.wfile.write(page)

            def log_message(self, *_):
                pass

        attacker = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Attack)
        threading.Thread(target=attacker.serve_forever, daemon=True).start()
        profile = tempfile.mkdtemp(prefix='quorvel-chromium-', dir=root)
        browser = Browser(chromium, profile,
                          ['--host-resolver-rules=MAP evil.example 127.0.0.1'])

        # DNS rebinding: the console's own address under another name.
        _, evaluate = open_page(browser, f'http://evil.example:{port}/')
        time.sleep(1)
        read = None
        evaluate("fetch('/api/units/B/file?name=LISEZMOI.TXT').then(r => r.text()"
                 ".then(t => { window.got = r.status + ' ' + t; }))")
        deadline = time.monotonic() + 5
        while read is None and time.monotonic() < deadline:
            time.sleep(0.2)
            read = evaluate('window.got')
        print('evil.example read:', read)
        if read is None or not read.startswith('403') or 'secret' in read:
            failures.append(f'a page as evil.example read the unit: {read}')

        # A page of another origin opening streams.
        open_page(browser, f'http://127.0.0.1:{attacker.server_address[1]}/')
        time.sleep(3)
        taken = status()['clients']
        print('streams of the other site counted:', taken)
        if taken != 0:
            failures.append(f'streams of another origin counted: {taken}')
        _, own = open_page(browser, url)
        time.sleep(1)
        own("window.own = new WebSocket(location.origin.replace(/^http/, 'ws') + '/api/events');"
            "window.own.onmessage = () => { window.opened = true; };")
        deadline = time.monotonic() + 5
        while not own('window.opened === true') and time.monotonic() < deadline:
            time.sleep(0.2)
        if not own('window.opened === true'):
            failures.append("the operator's page got no stream")
    finally:
        if attacker:
            attacker.shutdown()
        stop(browser, server, root)
    for failure in failures:
        print('FAILED:', failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
