# Sourced by the scripts that run the Windows programs under Wine on a virtual display: a work
# directory, Xvfb, a wineserver of their own, and their removal at exit (every Wine process of
# the prefix, then the server and the display, each by its PID).
work=$(mktemp -d)
xvfb_pid=
wineserver_pid=
finish() {
    if [ -n "$wineserver_pid" ]; then
        wineserver -k 2>/dev/null || true
        kill "$wineserver_pid" 2>/dev/null || true
        wait "$wineserver_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap finish EXIT

# Starts Xvfb with the given arguments (screen, options) and exports its DISPLAY.
start_display() {
    Xvfb -displayfd 3 -nolisten tcp "$@" 3>"$work/display" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -1 "$work/display")"
}

# Starts a wineserver for the prefix given and prepares the prefix.
start_wine() {
    export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    mkdir -p "$WINEPREFIX"
    wineserver -f -p &
    wineserver_pid=$!
    wine wineboot -i >/dev/null 2>&1
}
