#!/bin/sh
# Runs every libFuzzer harness of a fuzz build for the given number of seconds each.
set -eu
build=${1:-build/fuzz}
seconds=${2:-60}
status=0
for harness in "$build"/bin/*_fuzz; do
    [ -x "$harness" ] || continue
    name=$(basename "$harness")
    corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    seeds="fuzz/corpus/$name"
    echo "== $name for ${seconds}s"
    if [ -d "$seeds" ]; then
        "$harness" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "$seeds" || status=1
    else
        "$harness" -max_total_time="$seconds" -print_final_stats=1 "$corpus" || status=1
    fi
done
exit $status
