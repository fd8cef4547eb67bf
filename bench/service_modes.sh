#!/usr/bin/env bash
# The three ways of running the real quorvel-console side by side, in one run:
#  1. idle, 31 mailboxes present, none pending: wakeups a second (voluntary context switches,
#     /proc/PID/status) and CPU share of one core (/proc/PID/schedstat);
#  2. 31 busy stations (quorvel-soak, every reply checked): requests a second, latency p50/p99;
#  3. one station posting again on each reply (quorvel-soak): latency p50/p99;
#  4. a mailbox written behind the directory watch's back (through a shared mapping): time until
#     the console says it falls back to polling, and until the request is served.
# Usage: bench/service_modes.sh BUILD_DIR [IDLE_SECONDS] [SOAK_SECONDS]
set -euo pipefail
build=${1:?build directory}
idle_seconds=${2:-20}
soak_seconds=${3:-20}
console=$(realpath "$build/apps/console/quorvel-console")
soak=$(realpath "$build/tools/soak/quorvel-soak")
modes=(polling rotation immediate)

echo "== idle, 31 mailboxes, none pending (${idle_seconds} s)"
for mode in "${modes[@]}"; do
    python3 - "$console" "$mode" "$idle_seconds" <<'PY'
import os, subprocess, sys, tempfile, time
console, mode, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
with tempfile.TemporaryDirectory() as work:
    os.makedirs(f"{work}/a"); os.makedirs(f"{work}/b")
    open(f"{work}/a/NR3.DAT", "wb").write(bytes(28))
    for station in range(1, 32):
        open(f"{work}/p{station:02d}.nr3", "wb").write(bytes(128))
    server = subprocess.Popen([console], cwd=work, stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              env=dict(os.environ, QUORVEL_SERVICE=mode))
    def counters():
        switches = 0
        with open(f"/proc/{server.pid}/status") as status:
            for line in status:
                if line.startswith("voluntary_ctxt_switches"):
                    switches = int(line.split()[1])
        cpu_ns = int(open(f"/proc/{server.pid}/schedstat").read().split()[0])
        return switches, cpu_ns, time.monotonic()
    time.sleep(1.5)  # start-up and the first look at every mailbox
    s0, c0, t0 = counters()
    time.sleep(seconds)
    s1, c1, t1 = counters()
    server.stdin.write(b"q\n"); server.stdin.flush(); server.wait(10)
    elapsed = t1 - t0
    print(f"{mode:9s}  wakeups/s {(s1 - s0) / elapsed:7.2f}   CPU {100 * (c1 - c0) / 1e9 / elapsed:.4f} % of one core")
PY
done

run_soak() {  # mode stations
    "$soak" --console "$console" --seconds "$soak_seconds" --stations "$2" --service "$1" \
        | awk -v mode="$1" '/^requests served/ {rate=$4} /^latency/ {p50=$5; p99=$7} /^errors/ {errors=$2}
              /^CPU server/ {server=$5} /^CPU soak/ {soak=$5} /^bottleneck/ {note="  (the soak was the bottleneck)"}
              END {printf "%-9s  requests %s  latency ms p50 %s p99 %s  CPU us/request server %s soak %s  errors %s%s\n",
                          mode, rate, p50, p99, server, soak, errors, note}'
}
echo "== 31 busy stations, quorvel-soak ${soak_seconds} s"
for mode in "${modes[@]}"; do run_soak "$mode" 31; done
echo "== one station posting again on each reply, quorvel-soak ${soak_seconds} s"
for mode in "${modes[@]}"; do run_soak "$mode" 1; done

echo "== a mailbox written behind the watch's back (5 times per mode)"
for mode in rotation immediate; do
    python3 - "$console" "$mode" <<'PY'
import mmap, os, subprocess, sys, tempfile, threading, time
console, mode = sys.argv[1], sys.argv[2]
caught, served = [], []
for attempt in range(5):
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(f"{work}/a"); os.makedirs(f"{work}/b")
        open(f"{work}/a/NR3.DAT", "wb").write(bytes(28))
        for station in range(1, 32):
            open(f"{work}/p{station:02d}.nr3", "wb").write(bytes(128))
        fd = os.open(f"{work}/p05.nr3", os.O_RDWR)
        mapped = mmap.mmap(fd, 128)
        os.close(fd)  # the only change the watch sees, before the server starts
        server = subprocess.Popen([console], cwd=work, stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  env=dict(os.environ, QUORVEL_SERVICE=mode))
        seen = {}
        def read_stderr():
            for line in server.stderr:
                if b"sans que la surveillance" in line:
                    seen["at"] = time.monotonic()
        reader = threading.Thread(target=read_stderr); reader.start()
        time.sleep(0.3 + 0.19 * attempt)  # the writes fall at different points of the second
        mapped[1:4] = bytes([0, 8, 0]); mapped[0] = 24  # kodost, byte 0 last
        posted = time.monotonic()
        while mapped[0] != 0 and time.monotonic() - posted < 5:
            time.sleep(0.0005)
        served.append(time.monotonic() - posted)
        while "at" not in seen and time.monotonic() - posted < 5:
            time.sleep(0.001)
        caught.append(seen.get("at", float("inf")) - posted)
        server.stdin.write(b"q\n"); server.stdin.flush(); server.wait(10); reader.join()
        mapped.close()
print(f"{mode:9s}  caught after s: max {max(caught):.3f} ({', '.join(f'{c:.3f}' for c in caught)})"
      f"   served after s: max {max(served):.3f}")
PY
done
