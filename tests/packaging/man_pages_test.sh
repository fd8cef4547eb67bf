#!/usr/bin/env bash
# Each man page given opens with man -l, without a warning from man or groff, and shows its
# name line, a synopsis, a description and the program's options.
# Usage: man_pages_test.sh PAGE...
set -euo pipefail
failed=0
for page in "$@"; do
    program=$(basename "$page" .1)
    errors=$(mktemp)
    if ! text=$(MANWIDTH=100 MAN_KEEP_FORMATTING=0 man --warnings -l "$page" 2>"$errors" |
                col -b); then
        echo "FAIL $page: man -l failed: $(cat "$errors")"
        failed=1
    elif [ -s "$errors" ]; then
        echo "FAIL $page: warnings: $(cat "$errors")"
        failed=1
    else
        for expected in "NAME" "$program - " "SYNOPSIS" "DESCRIPTION" "--version" "--help"; do
            if ! grep -qF -- "$expected" <<<"$text"; then
                echo "FAIL $page: no '$expected' in the page"
                failed=1
            fi
        done
    fi
    rm -f "$errors"
done
exit $failed
