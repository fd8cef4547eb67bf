#!/usr/bin/env python3
"""What the web console holds under load, on the real quorvel-console (figures of
docs/web-console.md), each beside its baseline in the same run:

- resident memory of the server with 24 parallel downloads of a 16 MiB file, beside none;
- the operator's answer time (/api/status, median and worst of 20) with 1000 slow connections
  open (from 20 addresses of loopback, each sending a byte a second), beside none;
- the page loaded with its event stream open (/, /app.js, /style.css, then the first message of
  /api/events): Linux, and with --wine the Windows console under Wine.

Usage: bench/web_load.py CONSOLE [--wine WINE CONSOLE_EXE]"""
import os
import re
import resource
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
from stream_client import open_stream  # noqa: E402

DOWNLOAD = 16 << 20


def start(command, work, environment=None):
    env = dict(os.environ, QUORVEL_HTTP='127.0.0.1:0', **(environment or {}))
    env.pop('QUORVEL_HTTP_TOKEN', None)
    server = subprocess.Popen(command + ['--http', '127.0.0.1:0'], cwd=work, env=env,
                              stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True, errors='replace')
    for line in server.stderr:
        match = re.search(r'console web: http://\S+:(\d+)/', line)
        if match:
            threading.Thread(target=lambda: server.stderr.read(), daemon=True).start()
            return server, int(match.group(1))
    raise RuntimeError('no address told')


def get(port, path, source='127.0.0.1'):
    """The whole answer's bytes (headers and body) of GET path."""
    with socket.create_connection(('127.0.0.1', port), timeout=30,
                                  source_address=(source, 0)) as sock:
        sock.sendall(f'GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n'
                     'Connection: close\r\n\r\n'.encode())
        size = 0
        while chunk := sock.recv(1 << 16):
            size += len(chunk)
        return size


def resident_kib(pid):
    with open(f'/proc/{pid}/status') as f:
        return int(re.search(r'VmRSS:\s+(\d+)', f.read()).group(1))


def operator_times(port, count=20):
    times = []
    for _ in range(count):
        started = time.monotonic()
        get(port, '/api/status')
        times.append((time.monotonic() - started) * 1000)
    return statistics.median(times), max(times)


def page_with_stream(port):
    """Milliseconds until the page, its script and style, and the stream's first message."""
    started = time.monotonic()
    for path in ('/', '/app.js', '/style.css'):
        get(port, path)
    status, stream, head = open_stream(port, timeout=30)
    if status != 101:
        raise RuntimeError('the stream was refused: ' + head)
    stream.message()
    stream.close()
    return (time.monotonic() - started) * 1000


def memory(console):
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, 'a'))
        os.makedirs(os.path.join(work, 'b'))
        with open(os.path.join(work, 'b', 'BIG.BIN'), 'wb') as f:
            f.write(os.urandom(DOWNLOAD))
        server, port = start([console], work)
        try:
            time.sleep(2)
            before = resident_kib(server.pid)
            peak = before
            done = threading.Event()

            def sample():
                nonlocal peak
                while not done.is_set():
                    peak = max(peak, resident_kib(server.pid))
                    time.sleep(0.01)

            sampler = threading.Thread(target=sample)
            sampler.start()
            sizes = []
            threads = [threading.Thread(target=lambda: sizes.append(
                get(port, '/api/units/B/file?name=BIG.BIN'))) for _ in range(24)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            done.set()
            sampler.join()
            whole = sum(size >= DOWNLOAD for size in sizes)
            print(f'memory: {before / 1024:.1f} MB resident idle, {peak / 1024:.1f} MB at most '
                  f'during 24 parallel downloads of 16 MiB (+{(peak - before) / 1024:.1f} MB; '
                  f'{whole} of 24 whole)')
        finally:
            server.terminate()
            server.wait()


def slow_connections(command, what):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 4096), hard))
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, 'a'))
        os.makedirs(os.path.join(work, 'b'))
        server, port = start(command, work)
        try:
            time.sleep(3)
            median, worst = operator_times(port)
            print(f'{what}: operator, no other connection: median {median:.1f} ms, '
                  f'worst {worst:.1f} ms')
            slow = [socket.create_connection(('127.0.0.1', port), timeout=5,
                                             source_address=(f'127.0.1.{2 + i % 20}', 0))
                    for i in range(1000)]
            stop = threading.Event()

            def drip():
                request = b'GET /api/status HTTP/1.1\r\nX-Slow: ' + b'a' * 100000
                at = 0
                while not stop.wait(1):
                    for sock in slow:
                        try:
                            sock.send(request[at:at + 1])
                        except OSError:
                            pass
                    at += 1

            dripping = threading.Thread(target=drip)
            dripping.start()
            time.sleep(3)
            median, worst = operator_times(port)
            print(f'{what}: operator, 1000 slow connections open: median {median:.1f} ms, '
                  f'worst {worst:.1f} ms')
            stop.set()
            dripping.join()
            for sock in slow:
                sock.close()
        finally:
            server.kill()
            server.wait()


def page(command, what):
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, 'a'))
        os.makedirs(os.path.join(work, 'b'))
        server, port = start(command, work)
        try:
            time.sleep(3)
            times = [page_with_stream(port) for _ in range(5)]
            median, worst = operator_times(port)
            print(f'{what}: page with its stream open in {statistics.median(times):.0f} ms '
                  f'(worst of 5: {max(times):.0f} ms); /api/status median {median:.1f} ms, '
                  f'worst {worst:.1f} ms')
        finally:
            try:
                server.stdin.write('q\n')
                server.stdin.flush()
                server.wait(30)
            except (OSError, subprocess.TimeoutExpired):
                server.kill()
                server.wait()


def main():
    console = os.path.abspath(sys.argv[1])
    memory(console)
    slow_connections([console], 'Linux')
    page([console], 'Linux')
    if '--wine' in sys.argv:
        at = sys.argv.index('--wine')
        wine, exe = sys.argv[at + 1], os.path.abspath(sys.argv[at + 2])
        page([wine, exe], 'Windows under Wine')
        slow_connections([wine, exe], 'Windows under Wine')


if __name__ == '__main__':
    main()
