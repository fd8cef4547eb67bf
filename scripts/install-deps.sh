#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that Quorvel needs.
# Usage: scripts/install-deps.sh [--demo]
#   --demo: only what building and running the four programs needs (the window's Qt only when a
#           display is set); without it everything that building, testing and packaging needs.
set -euo pipefail
demo_packages=(
    cmake ninja-build g++                  # the build
    libcli11-dev                           # command-line parsing of the tools
    libmicrohttpd-dev nlohmann-json3-dev   # the web console (HTTP server, JSON API)
)
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    demo_packages+=(qt6-base-dev)          # the console window
fi
all_packages=(
    cmake ninja-build g++ clang            # the toolchains (g++ 12 and clang 14 are both built)
    ccache                                 # a test run after another compiles only what changed
    clang-format                           # the formatting check of the test script
    libgtest-dev libgmock-dev              # unit and end-to-end tests
    libbenchmark-dev                       # benchmarks
    qt6-base-dev                           # the console window and its Qt Test suite
    libcli11-dev                           # command-line parsing of the tools
    libclang-rt-14-dev libfuzzer-14-dev    # sanitizers and libFuzzer with clang
    libc++-14-dev libc++abi-14-dev         # the build with clang's standard library
    mame-tools                             # imgtool: the peer of the floppy image tests
    xvfb xauth                             # a display for screenshots of the window
    python3 strace                         # benchmark scripts
    g++-mingw-w64-x86-64-posix googletest  # the Windows cross-build and its tests
    wine wine64 nsis zip unzip binutils    # Windows tests under Wine, the installer and zip
    help2man man-db                        # the man pages and their test
    dpkg-dev file                          # the .deb package: its dependencies, its test;
                                           # unpacking a source package (scripts/build-microhttpd-windows.sh)
    libmicrohttpd-dev nlohmann-json3-dev   # the web console (HTTP server, JSON API)
    libcpp-httplib-dev                     # the HTTP client of the web console's C++ tests
    make                                   # cross-building libmicrohttpd for Windows
    chromium                               # the web console's browser test and screenshot
)
if [ "${1:-}" = "--demo" ]; then
    packages=("${demo_packages[@]}")
else
    packages=("${all_packages[@]}")
fi
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
