#!/usr/bin/env python3
"""What the web console costs the real quorvel-console (figures of docs/performance.md).

Usage: bench/web_console.py BUILD_DIR [IDLE_SECONDS [SOAK_SECONDS]]

- idle, 31 mailboxes present, none pending: wakeups a second of the whole process (voluntary
  context switches summed over its threads) and CPU, without the web console, with it and no
  client, with it and one client following the event stream (curl -N);
- 31 busy stations (quorvel-soak, every reply checked), rotation and immediate: without the web
  console, and with it and 8 clients following the event stream;
- the same soak (rotation) with one client that asks for the event stream and never reads it,
  with a receive window of 1 KiB: the server's resident memory at the end, beside the run with
  no client, and whether the server let the client go."""
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
from bench_support import make_idle_start_directory, thread_counters  # noqa: E402
from stream_client import Follower, stream_request  # noqa: E402

PORT = 18475


def process_counters(pid):
    switches, cpu_seconds = thread_counters(pid)
    return switches, cpu_seconds * 1e9, time.monotonic()


def follower():
    return Follower(PORT)


def idle(console, seconds, web, clients):
    with tempfile.TemporaryDirectory() as work:
        make_idle_start_directory(work)
        environment = dict(os.environ)
        environment.pop('QUORVEL_HTTP', None)
        if web:
            environment['QUORVEL_HTTP'] = f'127.0.0.1:{PORT}'
        server = subprocess.Popen([console], cwd=work, stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  env=environment)
        followers = [follower() for _ in range(clients)]
        time.sleep(3)  # start-up, the first sweep, the clients connected
        s0, c0, t0 = process_counters(server.pid)
        time.sleep(seconds)
        s1, c1, t1 = process_counters(server.pid)
        for client in followers:
            client.terminate()
            client.wait()
        server.stdin.write(b'q\n')
        server.stdin.flush()
        server.wait(10)
        elapsed = t1 - t0
        label = 'web off' if not web else f'web on, {clients} client(s) following'
        print(f'idle {label:32s} wakeups/s {(s1 - s0) / elapsed:6.2f}   '
              f'CPU {100 * (c1 - c0) / 1e9 / elapsed:.4f} % of one core', flush=True)


def never_reader(stop, seen):
    """Asks for the event stream with a 1 KiB window and never reads; notes whether it was let go."""
    while not stop.is_set():
        try:
            sock = socket.socket()
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
            sock.connect(('127.0.0.1', PORT))
            sock.sendall(stream_request(PORT)[0])
            seen['connected'] = time.monotonic()
            break
        except OSError:
            time.sleep(0.2)
    while not stop.is_set():
        try:
            with urllib.request.urlopen(f'http://127.0.0.1:{PORT}/api/status', timeout=5) as answer:
                clients = int(re.search(rb'"clients":(\d+)', answer.read()).group(1))
            if clients == 0 and 'dropped' not in seen:
                seen['dropped'] = time.monotonic()
        except OSError:
            pass
        time.sleep(0.5)
    sock.close()


def soak(soak_binary, console, seconds, mode, web, clients=0, never_reading=False):
    environment = dict(os.environ)
    environment.pop('QUORVEL_HTTP', None)
    if web:
        environment['QUORVEL_HTTP'] = f'127.0.0.1:{PORT}'
    followers = [follower() for _ in range(clients)]
    stop = threading.Event()
    seen = {}
    reader = threading.Thread(target=never_reader, args=(stop, seen)) if never_reading else None
    if reader:
        reader.start()
    result = subprocess.run([soak_binary, '--console', console, '--seconds', str(seconds),
                             '--stations', '31', '--service', mode], env=environment,
                            capture_output=True, text=True)
    stop.set()
    if reader:
        reader.join()
    for client in followers:
        client.terminate()
        client.wait()
    out = result.stdout
    rate = re.search(r'requests served: \d+ \(([\d.]+)/s\)', out)
    latency = re.search(r'p50 ([\d.]+)\s+p99 ([\d.]+)\s+max ([\d.]+)', out)
    memory = re.search(r'VmRSS kB: start (\d+) end (\d+)', out)
    errors = re.search(r'^errors: (\d+)', out, re.M)
    label = 'web off' if not web else (f'web on, {clients} clients following' if clients else
                                       'web on, 1 client never reading' if never_reading else
                                       'web on, no client')
    dropped = ''
    if never_reading:
        if 'dropped' in seen and 'connected' in seen:
            dropped = f'   client let go after {seen["dropped"] - seen["connected"]:.1f} s'
        else:
            dropped = '   client never let go'
    print(f'soak {mode:9s} {label:32s} requests/s {rate.group(1) if rate else "?":>8s}   '
          f'latency ms p50 {latency.group(1) if latency else "?"} p99 '
          f'{latency.group(2) if latency else "?"} max {latency.group(3) if latency else "?"}   '
          f'VmRSS kB start {memory.group(1) if memory else "?"} end '
          f'{memory.group(2) if memory else "?"}   errors {errors.group(1) if errors else "?"}'
          f'{dropped}', flush=True)
    # The soak's own checks, if any failed.
    for line in (out + result.stderr).splitlines():
        if line.startswith('MISMATCH'):
            print('    soak: ' + line, flush=True)


def main():
    build = sys.argv[1]
    idle_seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20
    soak_seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    console = os.path.realpath(f'{build}/apps/console/quorvel-console')
    soak_binary = os.path.realpath(f'{build}/tools/soak/quorvel-soak')
    print('load average at start:', open('/proc/loadavg').read().split()[:3], flush=True)
    idle(console, idle_seconds, web=False, clients=0)
    idle(console, idle_seconds, web=True, clients=0)
    idle(console, idle_seconds, web=True, clients=1)
    for mode in ('rotation', 'immediate'):
        soak(soak_binary, console, soak_seconds, mode, web=False)
        soak(soak_binary, console, soak_seconds, mode, web=True, clients=8)
    soak(soak_binary, console, soak_seconds, 'rotation', web=True)
    soak(soak_binary, console, soak_seconds, 'rotation', web=True, never_reading=True)
    print('load average at end:', open('/proc/loadavg').read().split()[:3], flush=True)


if __name__ == '__main__':
    main()
