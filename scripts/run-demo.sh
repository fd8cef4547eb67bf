#!/usr/bin/env bash
# Builds the four programs (Release, in build-demo/), prepares a ready demo start directory
# (demo/) and starts the server there: the window where a display can be used, the terminal
# console otherwise, with the web console on (QUORVEL_HTTP, default 127.0.0.1:8080) when it was
# built. Installs only what these programs need (scripts/install-deps.sh --demo).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --demo
build=build-demo
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF \
    -DQUORVEL_BUILD_BENCHMARKS=OFF >/dev/null
targets=(quorvel-console quorvel-station quorvel-disk)
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    targets+=(quorvel)
fi
# The window's target exists only where Qt 6 was found.
available=()
for target in "${targets[@]}"; do
    if ninja -C "$build" -t query "$target" >/dev/null 2>&1; then
        available+=("$target")
    fi
done
cmake --build "$build" -j "$(nproc)" --target "${available[@]}"
if [ ! -e demo/a/NR3.DAT ]; then
    "$build/tools/disk/quorvel-disk" demo demo
fi
mkdir -p demo/a demo/b
cd demo
# The web console: its address, when the program has it (libmicrohttpd and nlohmann-json found).
if grep -q -- "--http" <("../$build/apps/console/quorvel-console" --help); then
    export QUORVEL_HTTP="${QUORVEL_HTTP:-127.0.0.1:8080}"
    port=${QUORVEL_HTTP##*:}
    host=${QUORVEL_HTTP%:*}
    [ "$host" = "$QUORVEL_HTTP" ] && host=127.0.0.1
    echo "Console web : http://$host:$port/ (the server confirms it on standard error)" >&2
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "../$build/apps/window/quorvel" ]; then
    status=0
    "../$build/apps/window/quorvel" || status=$?
    # 3: no usable display, and quorvel has said why on one line.
    if [ "$status" -ne 3 ]; then
        exit "$status"
    fi
    echo "Starting quorvel-console in this terminal instead (type q and Enter to close)." >&2
else
    echo "No display: starting quorvel-console (type q and Enter to close)." >&2
fi
exec "../$build/apps/console/quorvel-console"
