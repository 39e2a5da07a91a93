#!/bin/sh
# Runs every benchmark program of a build; each reports its own ratios against a
# baseline measured in the same run.
set -eu
build=${1:-build}
for b in "$build"/bin/*_bench; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b"
done
