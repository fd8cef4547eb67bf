#!/usr/bin/env bash
# The Windows front-ends under Wine, beside the Linux console, in one run:
#  1. idle, 31 mailboxes present, none pending, for each way of running: mailbox opens a second
#     (inotify on the start directory; in polling mode one open is one tick), wakeups a second
#     (voluntary context switches of every thread) and CPU share of one core of the server
#     process, and of the wineserver it talks to;
#  2. 31 busy stations of the Linux quorvel-soak through the shared start directory (every reply
#     checked): requests a second and post-to-reply latency p50/p99.
# quorvel.exe gets a virtual display (Xvfb); its EventLog and notices are in its window, so
# quorvel-soak runs it with --log-in-window (a wrapper prints the line quorvel-soak waits for once
# the window is up, and closes the window with taskkill).
# Usage: bench/windows_figures.sh LINUX_BUILD WINDOWS_BUILD [IDLE_SECONDS] [SOAK_SECONDS]
set -euo pipefail
linux=$(realpath "${1:?Linux build directory}")
windows=$(realpath "${2:?Windows build directory}")
idle_seconds=${3:-20}
soak_seconds=${4:-20}
here=$(dirname "$(realpath "$0")")
. "$here/../scripts/wine-display.sh"

start_display -screen 0 1024x768x24
start_wine "$windows/wine-prefix"

console_exe=$windows/apps/console/quorvel-console.exe
dialog_exe=$windows/apps/dialog/quorvel.exe
# Programs as quorvel-soak starts them: in the start directory, commands on stdin.
cat >"$work/console-exe" <<SH
#!/bin/sh
exec wine "$console_exe"
SH
cat >"$work/dialog-exe" <<SH
#!/bin/sh
# The window's EventLog is not on stdout: the line quorvel-soak waits for comes from here, once
# quorvel.ini's directories are shown in the window (a second after it starts serving).
wine "$dialog_exe" >/dev/null 2>&1 &
pid=\$!
sleep 4
echo "Le nanoréseau est initialisé."
while read -r line; do [ "\$line" = q ] && break; done
# The close box's message (WM_CLOSE) to the window; the prefix is this run's own.
wine taskkill /im quorvel.exe >/dev/null 2>&1 || true
wait \$pid
SH
chmod +x "$work/console-exe" "$work/dialog-exe"

echo "== idle, 31 mailboxes, none pending (${idle_seconds} s each)"
python3 "$here/windows_idle.py" "$idle_seconds" "$wineserver_pid" \
    "linux-console:$linux/apps/console/quorvel-console" \
    "console.exe:$console_exe" "quorvel.exe:$dialog_exe"

soak=$linux/tools/soak/quorvel-soak
run_soak() {  # label program mode [option...]
    local result
    result=$("$soak" --console "$2" --seconds "$soak_seconds" --stations 31 --service "$3" \
        "${@:4}" 2>"$work/soak-errors" || true)
    echo "$result" | awk -v label="$1" -v mode="$3" '
        /^requests served/ {rate=$4} /^latency/ {p50=$5; p99=$7} /^errors/ {errors=$2}
        END {printf "%-14s %-9s requests/s %s  latency ms p50 %s p99 %s  errors %s\n",
             label, mode, rate, p50, p99, errors}'
    grep -m3 MISMATCH "$work/soak-errors" | sed 's/^/    /' || true
}
echo "== 31 busy stations, quorvel-soak ${soak_seconds} s"
for mode in polling rotation; do
    run_soak linux-console "$linux/apps/console/quorvel-console" "$mode"
    run_soak console.exe "$work/console-exe" "$mode"
    run_soak quorvel.exe "$work/dialog-exe" "$mode" --log-in-window
done
