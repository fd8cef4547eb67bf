#!/usr/bin/env python3
"""The web console against other sites and many clients, end to end: a running quorvel-console
asked over raw sockets. Host names other than the console's own are refused (DNS rebinding);
API requests and event streams from another origin are refused; a closed event stream frees
its slot within seconds; a thousand idle or slow connections from other addresses leave the
operator answered and are bounded per address; a 17 MiB file and a spool past 16 MiB download
whole.

Usage: web_safety_test.py CONSOLE  |  web_safety_test.py WINE CONSOLE_EXE (the Windows console
under Wine)
Exit status 0: passed; 1: failed."""
import json
import os
import re
import resource
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

from station_files import start_directory
from stream_client import open_stream

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print('FAILED:', what)


def start_console(command, start, address='127.0.0.1:0', environment=None):
    """quorvel-console in start with its web console on address: the process and its port."""
    env = dict(os.environ, QUORVEL_HTTP=address, QUORVEL_HTTP_TOKEN='')
    env.update(environment or {})
    server = subprocess.Popen(command, cwd=start, env=env, stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    for line in server.stderr:
        match = re.search(r'console web: http://\S+:(\d+)/', line)
        if match:
            return server, int(match.group(1))
    return server, None


def stop_console(server):
    """Asks the console to stop as its operator does; kills it when it does not."""
    try:
        server.stdin.write('q\n')
        server.stdin.flush()
        server.wait(timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        server.kill()
        server.wait()


def ask(port, path, headers=None, source='127.0.0.1', timeout=10, host=None):
    """GET path with headers: (status, headers, body) of the answer, read to its end."""
    with socket.create_connection(('127.0.0.1', port), timeout=timeout,
                                  source_address=(source, 0)) as sock:
        lines = [f'GET {path} HTTP/1.1',
                 f'Host: {f"127.0.0.1:{port}" if host is None else host}',
                 'Connection: close']
        lines += [f'{name}: {value}' for name, value in (headers or {}).items()]
        sock.sendall(('\r\n'.join(lines) + '\r\n\r\n').encode())
        data = b''
        while chunk := sock.recv(1 << 20):
            data += chunk
    head, _, body = data.partition(b'\r\n\r\n')
    status = int(head.split(b' ', 2)[1])
    fields = {}
    for line in head.split(b'\r\n')[1:]:
        name, _, value = line.decode('latin-1').partition(':')
        fields[name.strip().lower()] = value.strip()
    return status, fields, body


def stream(port, headers=None, handshake=True):
    """An event stream asked for: (the stream or None when refused, the answer's status)."""
    status, opened, _ = open_stream(port, headers=headers, handshake=handshake)
    return opened, status


def clients(port):
    return json.loads(ask(port, '/api/status')[2])['clients']


def host_names(port):
    """Only the console's own names, with its port, are answered."""
    for host, expected in [(f'127.0.0.1:{port}', 200), (f'localhost:{port}', 200),
                           (f'LOCALHOST:{port}', 200), (f'[::1]:{port}', 200),
                           (f'evil.example:{port}', 403), ('evil.example', 403),
                           (f'127.0.0.1:{port + 1}', 403), ('127.0.0.1', 403),
                           (f'localhost.evil.example:{port}', 403), (f'127.0.0.2:{port}', 403),
                           ('', 403)]:
        for path in ('/api/units/B/file?name=LISEZMOI.TXT', '/'):
            status = ask(port, path, host=host)[0]
            check(status == expected, f'Host {host!r} {path}: {status}, not {expected}')
    # Two Host headers, the console's own first: which site is asked is anybody's guess.
    for second in ('evil.example', f'127.0.0.1:{port}'):
        status = ask(port, '/api/status', headers={'Host': second})[0]
        check(status == 400, f'a second Host {second!r}: {status}, not 400')


def origins(port):
    """An API request or an event stream from another site is refused."""
    for headers, expected in [({'Origin': 'http://evil.example'}, 403),
                              ({'Origin': 'null'}, 403),
                              ({'Origin': f'http://localhost:{port}'}, 403),
                              ({'Sec-Fetch-Site': 'cross-site'}, 403),
                              ({'Sec-Fetch-Site': 'same-site'}, 403),
                              ({'Origin': f'http://127.0.0.1:{port}'}, 200),
                              ({'Sec-Fetch-Site': 'same-origin'}, 200), ({}, 200)]:
        status = ask(port, '/api/status', headers)[0]
        check(status == expected, f'/api/status with {headers}: {status}, not {expected}')
        opened, status = stream(port, headers)
        if opened:
            opened.close()
        expected = 101 if expected == 200 else expected
        check(status == expected, f'/api/events with {headers}: {status}, not {expected}')
    # A plain request of the stream is told to ask for a WebSocket.
    opened, status = stream(port, handshake=False)
    check(status == 426 and opened is None, f'/api/events without a handshake: {status}, not 426')


def closed_streams_free_their_slots(port):
    """Sixteen streams closed by their clients: a new one is served within a few seconds."""
    deadline = time.monotonic() + 5
    while clients(port) > 0 and time.monotonic() < deadline:
        time.sleep(0.2)
    streams = [stream(port) for _ in range(16)]
    check(all(status == 101 for _, status in streams), 'sixteen streams served')
    refused = stream(port)
    check(refused[1] == 503, f'the seventeenth stream: {refused[1]}, not 503')
    # Half leave as a page does (a close frame), half just drop their connection.
    for i, (opened, _) in enumerate(streams):
        if opened:
            opened.close(polite=i % 2 == 0)
    deadline = time.monotonic() + 5
    while clients(port) > 0 and time.monotonic() < deadline:
        time.sleep(0.2)
    check(clients(port) == 0, f'closed streams still counted after 5 s: {clients(port)}')
    print(f'sixteen closed streams let go in {5 - (deadline - time.monotonic()):.1f} s')
    opened, status = stream(port)
    if opened:
        opened.close()
    check(status == 101, f'a stream after the others closed: {status}')


def a_stream_that_floods_its_input(port):
    """A client sending without end on its stream is let go; the other pages keep theirs (the
    console's one writer never stays reading it), and a full console frees a place left a
    moment ago at once."""
    quiet, _ = stream(port)
    flooder, _ = stream(port)
    if not quiet or not flooder:
        check(False, 'two streams for the flood')
        return
    quiet.message()  # the snapshot
    flooder.sock.sendall(bytes([0x82, 0xFF]) + struct.pack('>Q', 1 << 62) + bytes(4))

    def flood():
        try:
            while True:
                flooder.sock.sendall(b'A' * 65536)
        except OSError:
            pass

    flooding = threading.Thread(target=flood, daemon=True)
    flooding.start()
    started = time.monotonic()
    flooding.join(10)
    check(not flooding.is_alive(), 'a stream flooding its input was not let go within 10 s')
    print(f'a flooding stream let go after {time.monotonic() - started:.1f} s')
    quiet.sock.settimeout(5)
    try:
        opcode, _ = quiet.frame()  # a ping at least: its writer goes on
        check(opcode in (1, 9), f'the quiet stream got opcode {opcode}')
    except OSError as error:
        check(False, f'the quiet stream got nothing while another flooded: {error}')
    quiet.close()
    flooder.close(polite=False)
    # Sixteen places taken; one page closes and its place is given at once to the next.
    deadline = time.monotonic() + 5
    while clients(port) > 0 and time.monotonic() < deadline:
        time.sleep(0.2)
    streams = [stream(port)[0] for _ in range(16)]
    streams[0].close()
    again, status = stream(port)
    check(status == 101, f'a place left a moment ago: {status}, not 101')
    for opened in streams[1:] + [again]:
        if opened:
            opened.close()


def many_connections(port):
    """A thousand idle and slow connections from 20 addresses, and 200 more from one address
    (bounded at 64): the operator's request is answered, the hog's extra connections closed."""
    held = []
    for i in range(1000):
        sock = socket.create_connection(('127.0.0.1', port), timeout=5,
                                        source_address=(f'127.0.1.{2 + i % 20}', 0))
        if i % 2:
            sock.sendall(b'GET /api/status HTTP/1.1\r\nHo')  # slow: the rest never comes
        held.append(sock)
    hog = []
    for _ in range(200):
        hog.append(socket.create_connection(('127.0.0.1', port), timeout=5,
                                            source_address=('127.0.2.1', 0)))
    started = time.monotonic()
    status = ask(port, '/api/status', timeout=10)[0]
    took = time.monotonic() - started
    check(status == 200, f'the operator with 1200 connections open: {status}')
    print(f'operator answered in {took * 1000:.0f} ms with 1200 connections open')
    # The hog's connections past its bound are closed by the server.
    closed = 0
    for sock in hog:
        sock.settimeout(2)
        try:
            closed += sock.recv(1) == b''
        except (ConnectionResetError, socket.timeout):
            closed += 0 if isinstance(sys.exc_info()[1], socket.timeout) else 1
    check(closed >= 200 - 64, f'one address kept {200 - closed} connections')
    for sock in held + hog:
        sock.close()


def slow_request_heads(port):
    """Connections from other loopback addresses that send a header line every 2 s (each line
    resets the idle time): each ends 10 s after it opened all the same, and the operator is
    answered meanwhile."""
    opened = time.monotonic()
    slow = []
    for i in range(40):
        sock = socket.create_connection(('127.0.0.1', port), timeout=5,
                                        source_address=(f'127.0.3.{2 + i % 10}', 0))
        sock.sendall(b'GET /api/status HTTP/1.1\r\n')
        slow.append(sock)
    ended = {}
    line = 0
    while len(ended) < len(slow) and time.monotonic() - opened < 16:
        readable, _, _ = select.select([s for s in slow if s not in ended], [], [], 2)
        for sock in readable:
            try:
                if sock.recv(4096) == b'':
                    ended[sock] = time.monotonic() - opened
            except OSError:
                ended[sock] = time.monotonic() - opened
        line += 1
        for sock in slow:
            if sock not in ended:
                try:
                    sock.sendall(f'X-Slow-{line}: {line}\r\n'.encode())
                except OSError:
                    ended[sock] = time.monotonic() - opened
        if line == 3:
            check(ask(port, '/api/status')[0] == 200, 'the operator beside slow requests')
    check(len(ended) == len(slow),
          f'{len(slow) - len(ended)} of {len(slow)} slow requests still open after 16 s')
    if ended:
        print(f'slow requests ended after {min(ended.values()):.1f} to '
              f'{max(ended.values()):.1f} s')
        check(min(ended.values()) >= 8, f'a slow request ended after {min(ended.values()):.1f} s')
    for sock in slow:
        sock.close()


def token_page_names_the_variable(command, root):
    """With QUORVEL_HTTP_TOKEN, the page asked without it names the variable, not a file."""
    start = start_directory(os.path.join(root, 'variable'), [])
    server, port = start_console(command, start,
                                 environment={'QUORVEL_HTTP_TOKEN': 'k' * 40})
    try:
        check(port is not None, 'the console with a token of the environment told no address')
        if port is not None:
            status, _, body = ask(port, '/')
            check(status == 401, f'the page without the token: {status}')
            check(b'QUORVEL_HTTP_TOKEN' in body and b'quorvel-http.token' not in body,
                  'the page without the token names the variable alone')
    finally:
        stop_console(server)


def downloads(port, start):
    """A 17 MiB file and a 17 MiB spool download whole and unchanged."""
    big = os.urandom(17 << 20)
    with open(os.path.join(start, 'b', 'BIG.BIN'), 'wb') as f:
        f.write(big)
    with open(os.path.join(start, 'quorvelprinter.txt'), 'wb') as f:
        f.write(big[::-1])
    status, fields, body = ask(port, '/api/units/B/file?name=BIG.BIN', timeout=30)
    check(status == 200 and body == big, f'17 MiB download: {status}, {len(body)} bytes')
    check(fields.get('content-length') == str(len(big)), 'its length told')
    status, _, body = ask(port, '/api/printer/raw', timeout=30)
    check(status == 200 and body == big[::-1], f'17 MiB spool: {status}, {len(body)} bytes')


def main():
    command = [sys.argv[1]] if len(sys.argv) > 2 else []
    command.append(os.path.abspath(sys.argv[-1]))
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 4096), hard))
    root = tempfile.mkdtemp(prefix='quorvel-web-safety-')
    start = start_directory(root, [])
    with open(os.path.join(start, 'b', 'LISEZMOI.TXT'), 'w') as f:
        f.write('secret')
    server, port = start_console(command, start)
    try:
        if port is None:
            print('the console told no address')
            return 1
        # The units are known once the server told its status.
        deadline = time.monotonic() + 60
        while (not json.loads(ask(port, '/api/status')[2]).get('work_directory') and
               time.monotonic() < deadline):
            time.sleep(0.1)
        host_names(port)
        origins(port)
        closed_streams_free_their_slots(port)
        a_stream_that_floods_its_input(port)
        many_connections(port)
        slow_request_heads(port)
        downloads(port, start)
        check(server.poll() is None, 'the console still runs')
        token_page_names_the_variable(command, root)
    finally:
        stop_console(server)
        shutil.rmtree(root, ignore_errors=True)
    print('failures:', len(failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
