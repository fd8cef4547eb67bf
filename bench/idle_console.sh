#!/usr/bin/env bash
# Idle cost of the real quorvel-console: 31 mailbox files present, none pending.
# Prints ticks per second (one pread per tick on a mailbox that is not pending, read from
# /proc/PID/io), the CPU share of one core over the window, and the file-system calls of one
# tick counted with strace.
# Usage: bench/idle_console.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=${1:?build directory}
seconds=${2:-10}
console=$(realpath "$build/apps/console/quorvel-console")
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/a" "$work/b"
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
nr3 = bytearray(28); nr3[27] = 0
open(f"{work}/a/NR3.DAT", "wb").write(nr3)
for station in range(1, 32):
    open(f"{work}/p{station:02d}.nr3", "wb").write(bytes(128))
PY
cd "$work"
"$console" </dev/null >/dev/null 2>&1 &
pid=$!
sleep 1
hz=$(getconf CLK_TCK)
read_counters() {
    syscr=$(awk '/^syscr/ {print $2}' /proc/$pid/io)
    cpu=$(awk '{print $14 + $15}' /proc/$pid/stat)
}
read_counters; syscr0=$syscr; cpu0=$cpu; t0=$(date +%s.%N)
sleep "$seconds"
read_counters; t1=$(date +%s.%N)
python3 - <<PY
elapsed = $t1 - $t0
ticks = $syscr - $syscr0
cpu = ($cpu - $cpu0) / $hz
print(f"ticks per second: {ticks / elapsed:.1f}")
print(f"CPU share of one core: {100 * cpu / elapsed:.2f} %")
PY
kill "$pid"; wait "$pid" 2>/dev/null || true
if command -v strace >/dev/null; then
    log="$work/strace.log"
    strace -f -o "$log" -e trace=%file,%desc -- timeout -s TERM 2 "$console" </dev/null >/dev/null 2>&1 || true
    opens=$(grep -c 'p[0-3][0-9]\.nr3' "$log" || true)
    total=$(grep -cE 'openat|pread64|read\(|close|fstat|lseek|newfstatat|statx' "$log" || true)
    echo "strace: $opens mailbox opens; file-system calls per tick: " \
        "$(python3 -c "print(round($total / max($opens, 1), 2))") (openat, pread64, close)"
    grep -A3 'p05\.nr3' "$log" | head -4 | sed 's/^/    /'
fi
