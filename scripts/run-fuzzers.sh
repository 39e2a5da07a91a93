#!/bin/sh
# Runs every libFuzzer harness of a fuzz build for the given number of seconds each.
# What a harness finds is kept in <build>/artifacts/<harness>/.
set -eu
build=${1:-build/fuzz}
seconds=${2:-60}
status=0
for harness in "$build"/bin/*_fuzz; do
    [ -x "$harness" ] || continue
    name=$(basename "$harness")
    corpus="$build/corpus/$name"
    artifacts="$build/artifacts/$name"
    mkdir -p "$corpus" "$artifacts"
    seeds="fuzz/corpus/$name"
    echo "== $name for ${seconds}s"
    if [ -d "$seeds" ]; then
        "$harness" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$seeds" || status=1
    else
        "$harness" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" || status=1
    fi
done
exit $status
