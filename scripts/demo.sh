#!/bin/sh
# make demo: shows what Ferlin builds. Filled in as the programs arrive.
set -eu
build=${1:-build}
ls -l "$build/bin"
