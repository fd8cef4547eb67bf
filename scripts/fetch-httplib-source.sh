#!/usr/bin/env bash
# Fetches the source package cpp-httplib of this machine's Debian release into DIR and prints
# the path of its httplib.h: the whole library in one header, with Debian's patches, which the
# Windows build compiles in (Debian's libcpp-httplib-dev is a compiled library for Linux, its
# httplib.h only declares). apt checks the package against Debian's archive keyring; the
# system's apt configuration and lists are not touched (apt's state goes to a temporary
# directory), and no root is needed. Nothing is fetched when DIR already holds the header.
# Usage: scripts/fetch-httplib-source.sh DIR
# Exit status 0: the header's path on stdout; 1: one line on stderr says why there is none.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
dir=$1
name=fetch-httplib-source

# The header of a source package already unpacked, if it holds the library's definitions.
unpacked_header() {
    local header
    for header in "$dir"/cpp-httplib-*/httplib.h; do
        if [ -f "$header" ] && grep -q 'Server::listen_after_bind() *{' "$header"; then
            echo "$(cd "$(dirname "$header")" && pwd)/httplib.h"
            return 0
        fi
    done
    return 1
}
if unpacked_header; then
    exit 0
fi

keyring=/usr/share/keyrings/debian-archive-keyring.gpg
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
distribution=$(. /etc/os-release && echo "${ID:-}")
if [ "$distribution" != debian ] || [ -z "$codename" ] || [ ! -f "$keyring" ]; then
    echo "$name: not a Debian release with its archive keyring ($distribution $codename)" >&2
    exit 1
fi

state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
mkdir -p "$state/lists/partial" "$dir"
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
if ! { apt-get "${options[@]}" update -qq &&
    (cd "$dir" && apt-get "${options[@]}" source -qq cpp-httplib); } >"$state/apt.log" 2>&1; then
    echo "$name: cpp-httplib's source not fetched from deb.debian.org ($codename):" \
        "$(grep -v '^\s*$' "$state/apt.log" | tail -1)" >&2
    exit 1
fi
if ! unpacked_header; then
    echo "$name: the source of cpp-httplib ($codename) holds no header-only httplib.h" >&2
    exit 1
fi
