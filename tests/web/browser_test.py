#!/usr/bin/env python3
"""The web console in a real browser: headless Chromium, driven through its DevTools protocol
on a pipe, loads the page of a running quorvel-console, sees a station's boot on its tile and its
lines in the EventLog within a second, and a hostile file name on B: shown as text with no
script run; a station stuck on a mailbox the server cannot write shown "bloqué" with the
reason; a file name of 250 characters that widens neither the page at 1400 px nor on a phone
(390 px), both looked at in screenshots; a page refused for want of a slot (503) that comes back
by itself. With --screenshot PATH it also saves what it sees (the README's picture); the
screenshots of both widths go to --shots DIR (a temporary directory by default).

Usage: browser_test.py CONSOLE STATION [--screenshot PATH] [--shots DIR]
Exit status 0: passed; 77: skipped (no chromium); 1: failed."""
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from station_files import start_directory
from stream_client import open_stream

HOSTILE = '<img src=x onerror=alert(1)>'
LONG_NAME = 'NOM_' + 'TRES_LONG_' * 24 + '.TXT'  # 250 characters
SKIP = 77
NOBODY = 65534
# Run as root, the console and the stations run as nobody, so that a mailbox of root's that
# nobody may not write holds a request the server cannot serve.
AS_NOBODY = ['setpriv', f'--reuid={NOBODY}', f'--regid={NOBODY}', '--clear-groups']



class Browser:
    """Chromium with --remote-debugging-pipe: JSON messages ended by a zero byte on fds 3 and 4."""

    def __init__(self, chromium, profile, extra_arguments=()):
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()

        def give_pipes():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        arguments = [chromium, '--headless=new', '--remote-debugging-pipe', '--no-first-run',
                     '--no-default-browser-check', '--disable-gpu', '--disable-extensions',
                     '--user-data-dir=' + profile, '--window-size=1400,1000']
        if os.geteuid() == 0:
            arguments.append('--no-sandbox')
        arguments += list(extra_arguments)
        arguments.append('about:blank')
        self.process = subprocess.Popen(arguments, preexec_fn=give_pipes, pass_fds=(3, 4),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.next_id = 0
        self.buffer = b''
        self.events = []

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params or {}}
        if session:
            message['sessionId'] = session
        os.write(self.to_browser, json.dumps(message).encode() + b'\0')
        while True:
            reply = self.receive()
            if reply.get('id') == self.next_id:
                if 'error' in reply:
                    raise RuntimeError(f'{method}: {reply["error"]}')
                return reply.get('result', {})
            self.events.append(reply)

    def receive(self):
        while b'\0' not in self.buffer:
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                raise RuntimeError('the browser ended')
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b'\0', 1)
        return json.loads(message)

    def close(self):
        self.process.kill()
        self.process.wait()


def start_console(console, start, prefix=()):
    """quorvel-console serving start, with the web console on a free port of loopback (no
    token): the process and the address it told, or None."""
    environment = dict(os.environ, QUORVEL_HTTP='127.0.0.1:0')
    environment.pop('QUORVEL_HTTP_TOKEN', None)
    server = subprocess.Popen([*prefix, console], cwd=start, env=environment, stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    for line in server.stderr:
        match = re.search(r'console web: (http://\S+)', line)
        if match:
            return server, match.group(1)
    return server, None


def open_page(browser, url, before_load=None):
    """A tab of 1400 x 1000 showing url (before_load runs in it before the page's own script);
    a function that evaluates an expression in it and returns its value."""
    target = browser.send('Target.createTarget', {'url': 'about:blank'})['targetId']
    session = browser.send('Target.attachToTarget',
                           {'targetId': target, 'flatten': True})['sessionId']
    browser.send('Page.enable', session=session)
    browser.send('Runtime.enable', session=session)
    browser.send('Emulation.setDeviceMetricsOverride',
                 {'width': 1400, 'height': 1000, 'deviceScaleFactor': 1, 'mobile': False},
                 session=session)
    if before_load:
        browser.send('Page.addScriptToEvaluateOnNewDocument', {'source': before_load},
                     session=session)
    browser.send('Page.navigate', {'url': url}, session=session)

    def evaluate(expression):
        result = browser.send('Runtime.evaluate',
                              {'expression': expression, 'returnByValue': True},
                              session=session)
        return result.get('result', {}).get('value')

    return session, evaluate


def stop(browser, server, *directories):
    """Ends the browser (if started) and the console, and removes the directories."""
    if browser:
        browser.close()
    server.terminate()
    server.wait(timeout=10)
    for directory in directories:
        shutil.rmtree(directory, ignore_errors=True)


def wait_for(evaluate, expression, seconds):
    """Whether expression became true in the page within seconds."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if evaluate(expression):
            return True
        time.sleep(0.02)
    return False


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 1
    console, station_tool = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    screenshot = sys.argv[sys.argv.index('--screenshot') + 1] if '--screenshot' in sys.argv else None
    chromium = shutil.which('chromium') or shutil.which('chromium-browser')
    if not chromium:
        print('SKIP: no chromium on this machine (Debian package "chromium"; '
              'scripts/install-deps.sh installs it)')
        return SKIP

    shots = sys.argv[sys.argv.index('--shots') + 1] if '--shots' in sys.argv else tempfile.mkdtemp(
        prefix='quorvel-shots-')
    start = start_directory(tempfile.mkdtemp(prefix='quorvel-browser-'),
                            [('QUORVEL APP', 1, 'APP', 'BIN'), ('JEUX', 1, 'JEUX', 'BIN')])
    for name in (HOSTILE, LONG_NAME):
        with open(os.path.join(start, 'b', name), 'w') as f:
            f.write('hostile')
    prefix = AS_NOBODY if os.geteuid() == 0 else []
    if prefix:
        os.chmod(os.path.dirname(start), 0o755)
        for directory, subdirectories, files in os.walk(start):
            for name in [directory] + [os.path.join(directory, n) for n in files + subdirectories]:
                os.chown(name, NOBODY, NOBODY)
    # Station 10's request waits in a mailbox the server may read and not write.
    request = bytearray(128)
    request[0], request[2], request[3] = 24, 0x09, 0x20
    stuck_mailbox = os.path.join(start, 'p10.nr3')
    with open(stuck_mailbox, 'wb') as f:
        f.write(request)
    os.chmod(stuck_mailbox, 0o444)
    server, url = start_console(console, start, prefix)
    browser = None
    try:
        if not url:
            print('FAIL: the server told no address')
            return 1

        def station(number, *arguments, data=None):
            subprocess.run([*prefix, station_tool, '-C', start, '-s', str(number), *arguments],
                           input=data, stdout=subprocess.DEVNULL, check=True, timeout=20)

        program = os.path.join(start, 'program.bin')
        with open(program, 'wb') as f:
            f.write(bytes(range(256)) * 8)
        if prefix:
            os.chown(program, NOBODY, NOBODY)
        station(3, 'put', program, 'A:APP.BIN')
        station(3, 'put', program, 'A:JEUX.BIN')
        station(3, 'put', program, 'B:RESULTAT.DAT')
        station(7, 'cat', 'B:')
        station(9, 'print', 'Bonjour de la salle 12 <b>gras</b>')

        profile = tempfile.mkdtemp(prefix='quorvel-chromium-')
        browser = Browser(chromium, profile)
        # Counts what an injected handler would run: the page itself must never call these.
        session, evaluate = open_page(
            browser, url, 'window.__ran = 0; window.alert = () => { window.__ran += 1; };')
        if not wait_for(evaluate,
                        "document.getElementById('link-state')?.textContent === 'en ligne'", 10):
            print('FAIL: the page did not follow the event stream')
            return 1
        wait_for(evaluate, "document.querySelectorAll('#unit-B tbody tr').length >= 2", 5)

        station(5, 'boot', 'QUORVEL APP', '-o', os.devnull)
        replied = time.monotonic()
        tile_seen = wait_for(
            evaluate, "document.getElementById('tile-5').textContent.includes('A:APP.BIN')", 1.0)
        log_seen = wait_for(
            evaluate, "document.getElementById('log').textContent.includes("
            "'poste 05: longueur=43 - tache reseau=0 - tache application=0')", 1.0)
        took = time.monotonic() - replied
        failures = []
        if not tile_seen:
            failures.append('the boot did not reach tile 5 within a second')
        if not log_seen:
            failures.append('the boot\'s lines did not reach the EventLog within a second')
        names = evaluate("[...document.querySelectorAll('#unit-B td a')].map(a => a.textContent)")
        if HOSTILE not in (names or []):
            failures.append(f'the hostile name is not shown as text on B: ({names})')
        if evaluate("document.querySelectorAll('img').length") != 0:
            failures.append('the hostile name became an element')
        if evaluate('window.__ran') != 0:
            failures.append('a script of a station\'s name ran')
        dialogs = [e for e in browser.events if e.get('method') == 'Page.javascriptDialogOpening']
        if dialogs:
            failures.append('a dialog opened')
        spool = evaluate("document.getElementById('spool').textContent")
        if 'Bonjour de la salle 12 <b>gras</b>' not in (spool or ''):
            failures.append(f'the spool is not shown as text ({spool!r})')

        # Stuck: the tile says so, in red, with what the server told of its mailbox.
        if not wait_for(evaluate, "document.getElementById('tile-10').className.includes('stuck')"
                        " && document.getElementById('tile-10').textContent.includes('p10.nr3')", 8):
            failures.append('station 10 is not shown stuck with its reason: ' + repr(evaluate(
                "document.getElementById('tile-10').className + ' ' + "
                "document.getElementById('tile-10').textContent")))
        elif 'bloqué' not in evaluate("document.getElementById('tile-10').textContent"):
            failures.append('the stuck tile does not say "bloqué"')
        # Wide and narrow: a name of 250 characters widens nothing; each width in a screenshot.
        wait_for(evaluate, "document.querySelectorAll('#unit-B tbody tr').length >= 3", 5)
        for width in (1400, 390):
            browser.send('Emulation.setDeviceMetricsOverride',
                         {'width': width, 'height': 1000, 'deviceScaleFactor': 1,
                          'mobile': width < 600}, session=session)
            time.sleep(0.3)
            wide = evaluate('document.documentElement.scrollWidth')
            if wide is None or wide > width:
                failures.append(f'at {width} px the page is {wide} px wide')
            journal = evaluate("document.getElementById('journal').getBoundingClientRect().right")
            if journal is None or journal > width:
                failures.append(f'at {width} px the Journal ends at {journal} px')
            shot = browser.send('Page.captureScreenshot', {'format': 'png',
                                                           'captureBeyondViewport': True},
                                session=session)
            with open(os.path.join(shots, f'console-{width}.png'), 'wb') as f:
                f.write(base64.b64decode(shot['data']))
        browser.send('Emulation.setDeviceMetricsOverride',
                     {'width': 1400, 'height': 1000, 'deviceScaleFactor': 1, 'mobile': False},
                     session=session)

        if screenshot:
            station(12, 'boot', 'JEUX', '-o', os.devnull)
            time.sleep(1.2)
            shot = browser.send('Page.captureScreenshot', {'format': 'png'}, session=session)
            with open(screenshot, 'wb') as f:
                f.write(base64.b64decode(shot['data']))
        # Every slot taken: a page refused with 503 comes back by itself once one is free.
        taken = []
        port = int(url.rstrip('/').rsplit(':', 1)[1])
        for _ in range(16):
            status, stream, _ = open_stream(port)
            if status != 101:
                break
            taken.append(stream)
        if len(taken) != 15:
            failures.append(f'{len(taken)} streams taken beside the page, not 15')
        _, second = open_page(browser, url)
        if not wait_for(second, "document.getElementById('link-state')?.textContent"
                        ".startsWith('hors ligne')", 5):
            failures.append('a page refused for want of a slot does not say so')
        for stream in taken:
            stream.close(polite=False)
        # The streams dropped without a word: the server sees their connections end.
        for _ in range(3):
            station(4, 'date')
            time.sleep(0.3)
        if not wait_for(second, "document.getElementById('link-state')?.textContent === 'en ligne'",
                        40):
            failures.append('a page refused with 503 did not come back when a slot was free')
        for failure in failures:
            print('FAIL: ' + failure)
        if not failures:
            print(f'PASS: tile and EventLog {took * 1000:.0f} ms after the reply; '
                  f'the hostile name is text; screenshots in {shots}')
        return 1 if failures else 0
    finally:
        stop(browser, server, start)


if __name__ == '__main__':
    sys.exit(main())
