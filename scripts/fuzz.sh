#!/usr/bin/env bash
# Runs every libFuzzer target of a build for a bounded time, from its committed seed corpus.
# Usage: scripts/fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]
# New inputs go to a scratch corpus; the committed one is only read. A crash fails the run and
# leaves its input in build/fuzz-artifacts/, to be added as a regression case.
set -euo pipefail
build=${1:?build directory}
seconds=${2:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
status=0
for target in "$build"/fuzz/*_fuzz; do
    [ -x "$target" ] || continue
    name=$(basename "$target" _fuzz)
    seeds="$root/fuzz/corpus/$name"
    scratch=$(mktemp -d)
    echo "-- $name: ${seconds} s"
    if ! "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=70000 \
        -artifact_prefix="$artifacts/$name-" -print_final_stats=1 "$scratch" "$seeds" \
        >"$artifacts/$name.log" 2>&1; then
        echo "   FAILED: see $artifacts/$name.log"
        tail -30 "$artifacts/$name.log"
        status=1
    else
        grep -E 'stat::number_of_executed_units|Done [0-9]+ runs' "$artifacts/$name.log" | tail -2 | sed 's/^/   /'
    fi
    rm -rf "$scratch"
done
exit $status
