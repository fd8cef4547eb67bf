#!/usr/bin/env bash
# Builds Quorvel and runs the whole test suite: a g++ build, a Windows build cross-compiled with
# MinGW-w64 whose tests run under Wine, a clang build with libc++ (the tests but the soak and the
# packages), and a clang build with AddressSanitizer and UndefinedBehaviorSanitizer (which also
# runs every fuzz target briefly).
# Usage: scripts/test.sh [--quick | --windows]
#   --quick: the g++ build and the README's install commands only; --windows: the Windows build
#   only
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

echo "== layers of src/"
scripts/check-layers.sh

echo "== formatting (clang-format)"
git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run --Werror

jobs=$(nproc)
passed=0
failed=0
# Runs ctest on a build and adds its counts to the totals printed at the end.
# Usage: run_tests BUILD_DIR TIMEOUT [CTEST_ARGUMENT...]
run_tests() {
    local log
    log=$(mktemp)
    local status=0
    ctest --test-dir "$1" -j "$jobs" --timeout "$2" "${@:3}" 2>&1 | tee "$log" || status=1
    local total failures
    total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
    failures=$(sed -n 's/.* \([0-9]*\) tests failed out of.*/\1/p' "$log" | tail -1)
    rm -f "$log"
    passed=$((passed + ${total:-0} - ${failures:-0}))
    failed=$((failed + ${failures:-0}))
    return $status
}
summary() { echo "tests: $passed passed, $failed failed"; }
wineserver_pid=
stop_wineserver() {
    if [ -n "$wineserver_pid" ]; then
        wineserver -k 2>/dev/null || true  # the prefix's own processes (its services) first
        kill "$wineserver_pid" 2>/dev/null || true
        wait "$wineserver_pid" 2>/dev/null || true
        wineserver_pid=
    fi
}
# The Windows dialog's tests need a display: a virtual one for the stage, stopped by its PID.
xvfb_pid=
start_xvfb() {
    local display_file
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 50); do
        [ -s "$display_file" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(head -1 "$display_file")"
    rm -f "$display_file"
}
stop_xvfb() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    fi
}
trap 'stop_wineserver; stop_xvfb; summary' EXIT

# The Windows build, and its tests under Wine: one wineserver for the whole stage (stopped by
# its PID), one Wine start per test executable. The packaging test leaves the release's
# quorvel-VERSION-windows-x64.zip and installer in build-windows/packages. The web console's
# libmicrohttpd is cross-built from Debian's source package (the release Linux links); without
# it the Windows programs are built without the web console.
windows_stage() {
    echo "== Windows cross-build with MinGW-w64, tests under Wine"
    local started microhttpd why
    started=$(date +%s)
    why=$(mktemp)
    if ! microhttpd=$(scripts/build-microhttpd-windows.sh build-windows/third-party 2>"$why"); then
        echo "Windows stage: without the web console: $(head -1 "$why")"
        microhttpd=
    fi
    rm -f "$why"
    cmake --preset windows-mingw -DQUORVEL_MICROHTTPD_PREFIX="$microhttpd" >/dev/null
    cmake --build build-windows -j "$jobs"
    export WINEPREFIX=$PWD/build-windows/wine-prefix WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="  # a fresh prefix asks for no Mono or Gecko
    mkdir -p "$WINEPREFIX"
    start_xvfb
    wineserver -f -p &
    wineserver_pid=$!
    wine wineboot -i >/dev/null 2>&1
    local status=0
    # Under load Wine now and then fails to start a test's process at all (the test "fails" in
    # 0.01 s with no output of its own): a failed test is run once more, and both runs are in
    # the log. A test that fails twice fails the stage.
    run_tests build-windows 600 --repeat until-pass:2 || status=1
    stop_wineserver
    stop_xvfb
    echo "Windows stage: $(($(date +%s) - started)) s"
    return $status
}
# The README's install commands as written: a Release build with the tests off, cpack in it (the
# .deb) and cmake --install into a scratch root, so that what a fresh clone runs first cannot
# break unseen. ccache keeps it cheap after the first build.
install_stage() {
    echo "== the README's install commands: Release build, tests off, cpack, cmake --install"
    local started root
    started=$(date +%s)
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF \
        >/dev/null
    cmake --build build-release -j "$jobs"
    (cd build-release && cpack >/dev/null)
    ls build-release/quorvel_*.deb
    root=$(mktemp -d)
    DESTDIR="$root" cmake --install build-release >/dev/null
    local status=0
    for program in quorvel-console quorvel-station quorvel-disk; do
        "$root/usr/local/bin/$program" --version || status=1
    done
    for file in LICENSE copyright licenses/CLI11.txt; do
        [ -f "$root/usr/local/share/doc/quorvel/$file" ] || { echo "not installed: $file"; status=1; }
    done
    rm -rf "$root"
    echo "install stage: $(($(date +%s) - started)) s"
    return $status
}
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1
# ccache through CMake's launcher variable for every build of the script: a run after an earlier
# one (in this clone or another: paths are taken relative to the checkout) compiles only what
# changed.
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi

if [ "${1:-}" = "--windows" ]; then
    windows_stage
    exit 0
fi

echo "== g++ build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
    -DQUORVEL_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
run_tests build 300

install_stage

if [ "${1:-}" = "--quick" ]; then
    exit 0
fi

windows_stage

echo "== clang build with libc++ (the standard library of macOS): core, console, tools, tests"
# The preset builds GoogleTest from its sources: the system's was built for libstdc++.
cmake --preset linux-libcxx >/dev/null
cmake --build build-libcxx -j "$jobs"
run_tests build-libcxx 300 -LE "soak|packaging"

echo "== clang build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DQUORVEL_SANITIZE=ON -DQUORVEL_BUILD_FUZZERS=ON -DQUORVEL_BUILD_BENCHMARKS=OFF \
    -DQUORVEL_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp
run_tests build-asan 600

if [ -x scripts/fuzz.sh ]; then
    echo "== fuzz targets, ${QUORVEL_FUZZ_SECONDS:-30} s each"
    scripts/fuzz.sh build-asan "${QUORVEL_FUZZ_SECONDS:-30}"
fi
