#!/usr/bin/env bash
# Takes docs/window-windows.png: quorvel.exe (the Windows build, build-windows/) under Wine on a
# virtual display, serving a few requests of the Linux quorvel-station (build/) in a demo start
# directory. Xvfb keeps its screen in a file (-fbdir); scripts/xwd-to-png.py crops the window.
# Usage: scripts/screenshot-windows.sh [OUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/window-windows.png}
for program in build-windows/apps/dialog/quorvel.exe build/tools/station/quorvel-station \
    build/tools/disk/quorvel-disk; do
    [ -e "$program" ] || { echo "missing $program: build it first" >&2; exit 2; }
done
. scripts/wine-display.sh

mkdir -p "$work/screen"
start_display -screen 0 640x720x24 -nocursor -fbdir "$work/screen"
start_wine "$PWD/build-windows/wine-prefix"

# The start directory as a Windows user would have it: C:\Quorvel.
demo=$WINEPREFIX/drive_c/Quorvel
rm -rf "$demo"
build/tools/disk/quorvel-disk demo "$demo" >/dev/null
# Wine's own desktop draws the title bar and frame (there is no window manager).
root=$PWD
(cd "$demo" && exec wine explorer /desktop=Quorvel,640x720 \
    "$root/build-windows/apps/dialog/quorvel.exe" >/dev/null 2>&1) &

station() { build/tools/station/quorvel-station -C "$demo" --timeout 30 "$@"; }
station -s 1 boot DEMO -o "$work/boot.bin" >/dev/null
printf 'Bonjour\n' >"$work/hello.txt"
station -s 2 put "$work/hello.txt" B:HELLO.TXT >/dev/null
station -s 3 cat A: >/dev/null
station -s 4 print "Bonjour du poste 4" >/dev/null
station -s 5 date >/dev/null
sleep 1
# The dialog sits at 30, 20 dialog units of the desktop: in pixels, its frame included.
scripts/xwd-to-png.py "$work/screen/Xvfb_screen0" "$out" 50 11 514 545
wineserver -k 2>/dev/null || true
rm -rf "$demo"
echo "$out"
