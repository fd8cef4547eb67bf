#!/usr/bin/env bash
# Builds Quorvel, prepares a ready demo start directory (demo/) and starts the server there:
# the window where a display is available, the terminal console otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ ! -e demo/a/NR3.DAT ] && [ -x build/tools/disk/quorvel-disk ]; then
    build/tools/disk/quorvel-disk demo demo
fi
mkdir -p demo/a demo/b
cd demo
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x ../build/apps/window/quorvel ]; then
    exec ../build/apps/window/quorvel
fi
echo "No display: starting quorvel-console (type q and Enter to close)." >&2
exec ../build/apps/console/quorvel-console
