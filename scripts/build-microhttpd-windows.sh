#!/usr/bin/env bash
# Builds libmicrohttpd (the web console's HTTP server) for the Windows programs: fetches
# Debian's source package libmicrohttpd of this machine's release (the version of the installed
# libmicrohttpd-dev when there is one, so that Linux and Windows serve with the same library)
# into DIR, checked by apt against Debian's archive keyring, and cross-builds it with
# MinGW-w64 as a static library with the least it needs (HTTP upgrade, for the event stream's
# WebSocket; no TLS, no authentication, no post processor, no messages). The system's apt
# configuration and lists are not touched (apt's state goes to a temporary directory), and no
# root is needed. Nothing is fetched or built again when
# DIR already holds the result.
# Usage: scripts/build-microhttpd-windows.sh DIR
# Exit status 0: the installed prefix (include/microhttpd.h, lib/libmicrohttpd.a) on stdout;
# 1: one line on stderr says why there is none.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
mkdir -p "$1"
dir=$(cd "$1" && pwd)
name=build-microhttpd-windows
host=x86_64-w64-mingw32
version=$(dpkg-query -W -f '${Version}' libmicrohttpd-dev 2>/dev/null || true)
# The name holds what the build takes in, so that a build with other options is not reused.
prefix=$dir/microhttpd-${version:-release}-upgrade-$host

if [ -f "$prefix/lib/libmicrohttpd.a" ] && [ -f "$prefix/include/microhttpd.h" ]; then
    echo "$prefix"
    exit 0
fi
command -v "$host-gcc-posix" >/dev/null || {
    echo "$name: no MinGW-w64 C compiler ($host-gcc-posix)" >&2
    exit 1
}

keyring=/usr/share/keyrings/debian-archive-keyring.gpg
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
distribution=$(. /etc/os-release && echo "${ID:-}")
if [ "$distribution" != debian ] || [ -z "$codename" ] || [ ! -f "$keyring" ]; then
    echo "$name: not a Debian release with its archive keyring ($distribution $codename)" >&2
    exit 1
fi

state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
mkdir -p "$state/lists/partial" "$state/source"
{
    echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename main"
    # The security archive has no suite for unstable.
    if [ "$codename" != sid ]; then
        echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $codename-security main"
    fi
} >"$state/sources.list"
options=(-o "Dir::Etc::SourceList=$state/sources.list" -o Dir::Etc::SourceParts=/nonexistent
    -o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state/cache"
    -o "APT::Sandbox::User=$(id -un)")
package=libmicrohttpd${version:+=$version}
if ! { apt-get "${options[@]}" update -qq &&
    (cd "$state/source" && apt-get "${options[@]}" source -qq "$package"); } >"$state/apt.log" 2>&1; then
    echo "$name: $package's source not fetched from deb.debian.org ($codename):" \
        "$(grep -v '^\s*$' "$state/apt.log" | tail -1)" >&2
    exit 1
fi
source_dir=$(find "$state/source" -maxdepth 1 -type d -name 'libmicrohttpd-*' | head -1)
mkdir -p "$state/build"
# W32 threads are taken by "auto" (configure refuses to force them); the library's own
# sockets code serves both systems, poll() being WSAPoll there.
if ! (cd "$state/build" && CC=$host-gcc-posix "$source_dir/configure" --host=$host \
    --prefix="$prefix" --enable-static --disable-shared --with-threads=auto --disable-https \
    --disable-doc --disable-examples --disable-curl --disable-postprocessor --disable-bauth \
    --disable-dauth --disable-nls --disable-messages &&
    make -j"$(nproc)" -C src/microhttpd && make -C src/microhttpd install &&
    make -C src/include install) >"$state/build.log" 2>&1; then
    echo "$name: the MinGW-w64 build failed: $(grep -v '^\s*$' "$state/build.log" | tail -1)" >&2
    exit 1
fi
# The licence goes with the Windows packages.
mkdir -p "$prefix/share"
cp "$source_dir/COPYING" "$prefix/share/COPYING"
cp "$source_dir/debian/copyright" "$prefix/share/copyright" 2>/dev/null || true
echo "$prefix"
