#!/bin/sh
# Runs a libFuzzer harness a fixed number of times from a seed corpus:
# run_fuzzer.sh FUZZER SCRATCH SEEDS RUNS. New inputs go to SCRATCH, emptied
# first, never to the seeds; a finding is written there too.
set -eu
fuzzer=$1 scratch=$2 seeds=$3 runs=$4
rm -rf "$scratch"
mkdir -p "$scratch"
exec "$fuzzer" -seed=1 -runs="$runs" -print_final_stats=1 -artifact_prefix="$scratch/" \
  "$scratch" "$seeds"
