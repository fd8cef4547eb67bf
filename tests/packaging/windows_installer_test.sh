#!/usr/bin/env bash
# The Windows packages of a cross-build: CPack makes quorvel-VERSION-windows-x64.zip and its
# NSIS installer into BUILD_DIR/packages (kept there, the release's files); the zip holds the
# programs, the README and the licence texts; the installer, run silently under Wine into a
# scratch folder, puts the same files there, a Start-menu entry and an uninstaller registered in
# Add/Remove programs; the installed programs run; the silent uninstaller removes it all.
# Usage: windows_installer_test.sh BUILD_DIR VERSION START_PROGRAM PROGRAM...
# (WINEPREFIX from the environment, else BUILD_DIR/wine-prefix.)
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
start_program=$3
programs=("${@:4}")
export WINEPREFIX=${WINEPREFIX:-$build/wine-prefix} WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

out=$build/packages
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; fail "cpack"; }
name=quorvel-$version-windows-x64
zip=$out/$name.zip
installer=$out/$name.exe
[ -f "$zip" ] || fail "no $name.zip"
[ -f "$installer" ] || fail "no $name.exe"
rm -rf "$out/_CPack_Packages"

files=("${programs[@]}" README.md licenses/CLI11.txt licenses/GCC-runtime.txt
    licenses/mingw-w64.txt)
listing=$(unzip -Z1 "$zip")
for file in "${files[@]}"; do
    grep -qxF "$name/$file" <<<"$listing" || fail "$file not in the zip"
done
grep -q "RUNTIME LIBRARY EXCEPTION" <(unzip -p "$zip" "$name/licenses/GCC-runtime.txt") ||
    fail "the GCC runtime's licence lacks its exception"
grep -qi "winpthreads" <(unzip -p "$zip" "$name/licenses/mingw-w64.txt") ||
    fail "the mingw-w64 licence does not cover winpthreads"

# Silent install into a scratch folder (/D= comes last, unquoted, in Windows form).
target=$scratch/Quorvel
wine "$installer" /S "/D=$(winepath -w "$target")" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log"; fail "silent install"; }
for file in "${files[@]}" Uninstall.exe; do
    [ -f "$target/$file" ] || fail "$file not installed"
done
cmp -s "$target/README.md" <(unzip -p "$zip" "$name/README.md") || fail "README differs"
version_line=$(wine "$target/quorvel-disk.exe" --version 2>&1 | tr -d '\r')
grep -qF "$version" <<<"$version_line" || fail "installed quorvel-disk says '$version_line'"

# The Start-menu entry (for all users, or the installing user's) opens the start program.
programs_menu=$WINEPREFIX/drive_c
link=$(find "$programs_menu" -path '*Start Menu/Programs/Quorvel/Quorvel.lnk' | head -1)
[ -n "$link" ] || fail "no Start-menu entry"
# A shell link holds its target's name in ANSI or UTF-16 text.
strings -a "$link" | grep -qiF "$start_program" ||
    strings -a -el "$link" | grep -qiF "$start_program" ||
    fail "the Start-menu entry does not open $start_program"
# It starts the program in Documents\Quorvel, which the installer creates (Program Files is not
# writable: quorvel.ini and the mailboxes live in the start directory).
start_directory=$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -ipath '*/Documents/Quorvel' -type d |
    head -1)
[ -n "$start_directory" ] || fail "no start directory Documents\\Quorvel"
{ strings -a "$link"; strings -a -el "$link"; } | grep -qiF 'Documents\Quorvel' ||
    fail "the Start-menu entry does not start in Documents\\Quorvel"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvel'
wine reg query "$uninstall_key" /v UninstallString 2>/dev/null | grep -qi 'Uninstall.exe' ||
    fail "the uninstaller is not registered in Add/Remove programs"

# The uninstaller copies itself away and returns at once: wait until it has done its work.
wine "$target/Uninstall.exe" /S >"$scratch/uninstall.log" 2>&1 ||
    { cat "$scratch/uninstall.log"; fail "silent uninstall"; }
for _ in $(seq 600); do
    if [ ! -e "$target" ] && [ ! -e "$link" ]; then
        break
    fi
    sleep 0.1
done
[ ! -e "$target" ] || fail "left after uninstalling: $(find "$target" | tr '\n' ' ')"
[ ! -e "$link" ] || fail "the Start-menu entry is left after uninstalling"
[ ! -e "$(dirname "$link")" ] || fail "the Start-menu folder is left after uninstalling"
[ -d "$start_directory" ] || fail "the uninstaller removed the start directory and its files"
if wine reg query "$uninstall_key" >/dev/null 2>&1; then
    fail "the uninstaller is still registered"
fi
echo "Windows packages: $name.zip and $name.exe; installed, ran, uninstalled silently"
