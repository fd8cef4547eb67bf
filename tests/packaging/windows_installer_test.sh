#!/usr/bin/env bash
# The Windows packages of a cross-build: CPack makes quorvel-VERSION-windows-x64.zip and its
# NSIS installer into BUILD_DIR/packages (kept there, the release's files); the zip holds the
# programs, the README, LICENSE.txt and the licence texts; the installer, run silently under
# Wine into a scratch folder with its default components, puts the same files there, a
# Start-menu entry, the demo in the start directory it opens, the programs' folder on PATH and
# an uninstaller registered in Add/Remove programs; the installed programs run; the silent
# uninstaller removes it all, PATH as it was and no registry key left, and keeps the start
# directory.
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

# The components page shows some twenty characters of a component's name: each name is short,
# and its description says the rest.
sections=$(dirname "$0")/../../packaging/windows/quorvel_sections.nsh.in
while IFS= read -r name; do
    [ "${#name}" -le 20 ] || fail "the component name '$name' is cut on the components page"
done < <(sed -n 's/^Section "\([^u][^"]*\)".*/\1/p' "$sections")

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

files=("${programs[@]}" README.md LICENSE.txt licenses/CLI11.txt licenses/GCC-runtime.txt
    licenses/mingw-w64.txt)
listing=$(unzip -Z1 "$zip")
for file in "${files[@]}"; do
    grep -qxF "$name/$file" <<<"$listing" || fail "$file not in the zip"
done
grep -q "RUNTIME LIBRARY EXCEPTION" <(unzip -p "$zip" "$name/licenses/GCC-runtime.txt") ||
    fail "the GCC runtime's licence lacks its exception"
grep -qi "winpthreads" <(unzip -p "$zip" "$name/licenses/mingw-w64.txt") ||
    fail "the mingw-w64 licence does not cover winpthreads"

grep -q "MIT License" <(unzip -p "$zip" "$name/LICENSE.txt") || fail "LICENSE.txt is not the MIT licence"
# With the web console, libmicrohttpd is linked in: its licence (the eCos option without TLS).
if grep -qxF "$name/licenses/nlohmann-json.txt" <<<"$listing"; then
    grep -qi "eCos" <(unzip -p "$zip" "$name/licenses/libmicrohttpd.txt") ||
        fail "libmicrohttpd's licence is not in the zip"
fi

# The machine's PATH (a silent install under Wine is one for all users).
environment_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
machine_path() {
    wine reg query "$environment_key" /v PATH 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *PATH *REG_[A-Z_]*SZ *//p'
}
path_before=$(machine_path)
[ -n "$path_before" ] || fail "no machine PATH to compare with"

# Silent install into a scratch folder (/D= comes last, unquoted, in Windows form).
target=$scratch/Quorvel
target_windows=$(winepath -w "$target")
wine "$installer" /S "/D=$target_windows" >"$scratch/install.log" 2>&1 ||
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

# The demo component (on by default) made the demo in the start directory: the Start-menu
# entry opens a directory the server serves at once.
if [[ " ${programs[*]} " == *" quorvel-disk.exe "* ]]; then
    for file in a/NR3.DAT a/DEMO.BIN; do
        [ -f "$start_directory/$file" ] || fail "the demo's $file is not in Documents\\Quorvel"
    done
    [ -d "$start_directory/b" ] || fail "the demo's b is not in Documents\\Quorvel"
fi
# The PATH component (on by default) appended the programs' folder to the machine's PATH.
[ "$(machine_path)" = "$path_before;$target_windows" ] ||
    fail "PATH after installing: '$(machine_path)', expected '$path_before;$target_windows'"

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
# No key of the vendor is left, not even an empty one (removed after the Start-menu entry).
for _ in $(seq 50); do
    wine reg query 'HKLM\Software\Quorvel' >/dev/null 2>&1 || break
    sleep 0.2
done
if wine reg query 'HKLM\Software\Quorvel' >/dev/null 2>&1; then
    fail "the uninstaller left the registry key HKLM\\Software\\Quorvel"
fi
[ "$(machine_path)" = "$path_before" ] ||
    fail "PATH after uninstalling: '$(machine_path)', expected '$path_before'"
echo "Windows packages: $name.zip and $name.exe; installed, ran, uninstalled silently"
