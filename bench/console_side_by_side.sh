#!/usr/bin/env bash
# The Linux console and the Windows console (quorvel-console.exe under Wine) side by side, in one
# run: the Linux quorvel-soak drives 31 busy stations against each in turn (every reply checked),
# in the default way of running (rotation) and in polling, ROUNDS times, the runs interleaved so
# that the machine's load falls on every column alike. A REFERENCE Windows build (an older
# commit, built the same way) may run beside them. Each run prints the load average it started
# under; the summary gives each column's median and range of requests a second.
#
# Then, with a wineserver that traces every request (`wineserver -d1`), one run of each Windows
# console in rotation: the wineserver requests a served request costs, those of the serving
# process and those of the devices' process (winedevice: the mount manager), the round trips that
# a request's visit cannot avoid and those it should not make. Set TRACE_SECONDS=0 to skip it.
#
# Usage: bench/console_side_by_side.sh LINUX_BUILD WINDOWS_BUILD [SECONDS] [ROUNDS]
#                                      [REFERENCE_WINDOWS_BUILD]
# e.g.   bench/console_side_by_side.sh build build-windows-release 15 3 ../old/build-windows-release
set -euo pipefail
linux=$(realpath "${1:?Linux build directory}")
windows=$(realpath "${2:?Windows build directory}")
seconds=${3:-15}
rounds=${4:-3}
reference=${5:+$(realpath "$5")}
trace_seconds=${TRACE_SECONDS:-10}
here=$(dirname "$(realpath "$0")")
. "$here/../scripts/wine-display.sh"

soak=$linux/tools/soak/quorvel-soak
start_wine "$windows/wine-prefix"

# Programs as quorvel-soak starts them: in the start directory, commands on stdin.
labels=(linux-console)
programs=("$linux/apps/console/quorvel-console")
add_windows() {  # label build
    cat >"$work/$1" <<SH
#!/bin/sh
exec wine "$2/apps/console/quorvel-console.exe"
SH
    chmod +x "$work/$1"
    labels+=("$1")
    programs+=("$work/$1")
}
add_windows console.exe "$windows"
[ -n "$reference" ] && add_windows reference.exe "$reference"

load() { cut -d' ' -f1 /proc/loadavg; }

# One soak run; prints "requests/s p50 p99 errors".
soak_run() {  # program mode seconds
    "$soak" --console "$1" --seconds "$3" --stations 31 --service "$2" 2>"$work/soak-errors" |
        awk '/^requests served/ {rate=$4} /^latency/ {p50=$5; p99=$7} /^errors/ {errors=$2}
             END {gsub(/[(\/s)]/, "", rate); print rate, p50, p99, errors}'
}

echo "== 31 busy stations, quorvel-soak ${seconds} s a run, ${rounds} rounds, runs interleaved"
printf '%-5s %-14s %-9s %6s %10s %8s %8s %6s\n' round server way load requests/s p50_ms \
    p99_ms errors
results=$work/results
: >"$results"
for round in $(seq "$rounds"); do
    for mode in rotation polling; do
        for i in "${!labels[@]}"; do
            started_load=$(load)
            read -r rate p50 p99 errors < <(soak_run "${programs[$i]}" "$mode" "$seconds")
            printf '%-5s %-14s %-9s %6s %10s %8s %8s %6s\n' "$round" "${labels[$i]}" "$mode" \
                "$started_load" "$rate" "$p50" "$p99" "$errors"
            echo "${labels[$i]} $mode $rate" >>"$results"
            grep -m3 MISMATCH "$work/soak-errors" | sed 's/^/    /' || true
        done
    done
done
echo "== requests a second: median (lowest to highest) of ${rounds} runs"
sort -k1,1 -k2,2 -k3,3n "$results" | awk '
    { key = $1 " " $2; rates[key] = rates[key] " " $3; count[key]++ }
    END {
        for (key in rates) {
            n = split(substr(rates[key], 2), r, " ")
            median = n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2
            printf "%-24s %8.1f  (%s to %s)\n", key, median, r[1], r[n]
        }
    }' | sort

[ "$trace_seconds" -gt 0 ] || exit 0

# The wineserver again, tracing every request to a file. Requests print as "TID: name( ... )";
# the serving process's threads and winedevice's are told apart by the process each thread
# belongs to (init_first_thread / init_thread print the unix pid).
echo "== wineserver requests a served request (rotation, ${trace_seconds} s, traced wineserver)"
printf '%-14s %10s %8s %8s %8s %8s %8s %12s\n' server requests/s total create_file select \
    ioctl device_process timer_sets/s
for i in "${!labels[@]}"; do
    [ "${labels[$i]}" = linux-console ] && continue
    wineserver -k 2>/dev/null || true
    wait "$wineserver_pid" 2>/dev/null || true
    wineserver -d1 -f -p 2>"$work/trace" &
    wineserver_pid=$!
    # The prefix's own processes (services, devices) start with the first program: not in the
    # soak's run, whose console must answer within its time-out.
    wine cmd /c exit >/dev/null 2>&1
    read -r rate _ _ _ < <(soak_run "${programs[$i]}" rotation "$trace_seconds")
    wineserver -k 2>/dev/null || true
    wait "$wineserver_pid" 2>/dev/null || true
    wineserver_pid=
    served=$(awk -v rate="$rate" -v s="$trace_seconds" 'BEGIN {printf "%d", rate * s}')
    # winedevice's threads: those that ask for device requests.
    awk -v served="$served" -v label="${labels[$i]}" -v rate="$rate" -v s="$trace_seconds" '
        match($0, /^[0-9a-f]+: [a-z_]+\(/) {
            split($0, f, /[:( ]+/); tid = f[1]; name = f[2]
            if ($0 ~ /\) = /) next
            total[tid]++; kind[tid, name]++
            if (name == "get_next_device_request") device[tid] = 1
        }
        END {
            for (t in total) {
                if (t in device) { dev += total[t]; continue }
                all += total[t]; cf += kind[t, "create_file"]; sel += kind[t, "select"]
                io += kind[t, "ioctl"]; timer += kind[t, "set_timer"]
            }
            printf "%-14s %10s %8.1f %8.2f %8.2f %8.2f %8.2f %12.1f\n", label, rate, all / served,
                cf / served, sel / served, io / served, dev / served, timer / s
        }' "$work/trace"
done
echo "(every figure but requests/s and timer_sets/s is per served request; device_process: the"
echo " requests of winedevice, the process that answers the mount manager's ioctls; timer_sets/s:"
echo " the cycle timer is set again only when the cycle slips, a late tick)"
