#!/usr/bin/env bash
# The .deb of a build: made by CPack, its declared dependencies installed on this machine,
# installed with dpkg into a scratch root, quorvel-console from it serving the demo to
# quorvel-station from it, then removed with nothing left behind.
# Usage: deb_package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
console_pid=
cleanup() {
    if [ -n "$console_pid" ]; then
        kill "$console_pid" 2>/dev/null || true
        wait "$console_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    for file in "$scratch/notices" "$scratch/log"; do
        if [ -s "$file" ]; then
            echo "--- $(basename "$file"):" >&2
            cat "$file" >&2
        fi
    done
    exit 1
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(ls "$scratch"/out/*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = quorvel ] || fail "package name"

# Every declared dependency is satisfied here: NAME (OP VERSION), alternatives with |.
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "no dependencies declared"
grep -q 'libc6' <<<"$depends" || fail "libc6 not among the dependencies: $depends"
IFS=',' read -ra clauses <<<"$depends"
for clause in "${clauses[@]}"; do
    satisfied=0
    IFS='|' read -ra alternatives <<<"$clause"
    for alternative in "${alternatives[@]}"; do
        read -r name relation <<<"$(sed -E 's/^ *([^ (]+) *(\((.*)\))? *$/\1 \3/' <<<"$alternative")"
        installed=$(dpkg-query -W -f='${Status} ${Version}' "$name" 2>/dev/null |
                    sed -n 's/^install ok installed //p')
        if [ -z "$installed" ]; then
            continue
        fi
        if [ -z "$relation" ] ||
            dpkg --compare-versions "$installed" "${relation%% *}" "${relation#* }"; then
            satisfied=1
        fi
    done
    [ $satisfied = 1 ] || fail "dependency not satisfied: $clause"
done

# Install into a scratch root with its own dpkg database.
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root=(dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless)
"${dpkg_root[@]}" --install "$deb" >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log"; fail "dpkg --install"; }
for file in usr/bin/quorvel-console usr/bin/quorvel-station usr/bin/quorvel-disk \
    usr/share/man/man1/quorvel-console.1.gz usr/share/doc/quorvel/README.md \
    usr/share/doc/quorvel/examples/quorvel-console.service; do
    [ -e "$root/$file" ] || fail "$file not installed"
done
if [ -e "$build/apps/window/quorvel" ]; then
    for file in usr/bin/quorvel usr/share/applications/quorvel.desktop \
        usr/share/icons/hicolor/scalable/apps/quorvel.svg; do
        [ -e "$root/$file" ] || fail "$file not installed"
    done
fi

# The licence: LICENSE, and the copyright file a Debian system reads, in its machine-readable
# format, whose licence paragraphs hold the texts themselves (Quorvel's and CLI11's, which the
# tools compile in).
doc="$root/usr/share/doc/quorvel"
for file in LICENSE copyright licenses/CLI11.txt; do
    [ -s "$doc/$file" ] || fail "usr/share/doc/quorvel/$file not installed"
done
copyright=$doc/copyright
[ "$(head -1 "$copyright")" = \
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "copyright: not in the machine-readable format"
# One line of text: a field's body without its one-space indent, " ." as an empty line.
flat() { sed -e 's/^ \.$//' -e 's/^ //' "$@" | tr -s ' \n' '  '; }
licence_text() { awk -v name="$1" '/^License: /{on = ($0 == "License: " name)} on && /^ /' "$2"; }
for name in Expat BSD-3-clause; do
    grep -qx "License: $name" "$copyright" || fail "copyright: no licence $name"
    [ "$(licence_text "$name" "$copyright" | wc -l)" -gt 3 ] ||
        fail "copyright: no text for the licence $name"
done
[[ "$(licence_text Expat "$copyright" | flat)" == *"$(sed -n '/^Permission/,$p' "$doc/LICENSE" | flat)"* ]] ||
    fail "copyright: the Expat text differs from LICENSE"
[[ "$(flat "$doc/licenses/CLI11.txt")" == *"$(licence_text BSD-3-clause "$copyright" | flat)"* ]] ||
    fail "copyright: the BSD-3-clause text differs from CLI11's"
grep -q "^Copyright: 2026 The Quorvel developers$" "$copyright" || fail "copyright: no holder"

# The example unit starts the installed server.
program=$(sed -n 's/^ExecStart=//p' "$root/usr/share/doc/quorvel/examples/quorvel-console.service")
[ "$program" = /usr/bin/quorvel-console ] || fail "the example unit starts '$program'"

# The installed programs run the demo: a boot and a file back from B:.
bin="$root/usr/bin"
demo="$scratch/demo"
"$bin/quorvel-disk" demo "$demo" >/dev/null
mkfifo "$scratch/console-input"
(cd "$demo" && exec "$bin/quorvel-console" <"$scratch/console-input" >"$scratch/log" \
    2>"$scratch/notices") &
console_pid=$!
exec 3>"$scratch/console-input"
"$bin/quorvel-station" -C "$demo" --timeout 20 boot DEMO -o "$scratch/boot.bin" >/dev/null ||
    fail "boot through the installed programs"
cmp -s "$scratch/boot.bin" <(tail -c +129 "$demo/a/DEMO.BIN") || fail "booted program differs"
"$bin/quorvel-station" -C "$demo" --timeout 20 put "$scratch/boot.bin" B:COPIE.BIN >/dev/null ||
    fail "put through the installed programs"
"$bin/quorvel-station" -C "$demo" --timeout 20 get B:COPIE.BIN -o "$scratch/back.bin" \
    >/dev/null || fail "get through the installed programs"
cmp -s "$scratch/boot.bin" "$scratch/back.bin" || fail "file back from B: differs"
echo q >&3
exec 3>&-
wait "$console_pid" || fail "quorvel-console ended with an error"
console_pid=
grep -q "dkboot = appel initial" "$scratch/log" || fail "no boot in the EventLog"
[ -s "$demo/quorvel.ini" ] || fail "quorvel.ini not written at q"

# Removal leaves nothing of the package.
"${dpkg_root[@]}" --purge quorvel >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log"; fail "dpkg --purge"; }
left=$(find "$root" -path "$root/var" -prune -o -type f -print)
[ -z "$left" ] || fail "files left after removal: $left"
echo "deb package: installed, served the demo, removed"
