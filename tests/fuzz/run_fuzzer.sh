#!/bin/sh
# Runs a libFuzzer harness a fixed number of times from a seed corpus:
# run_fuzzer.sh FUZZER SCRATCH SEEDS RUNS [REPORT...]. New inputs go to
# SCRATCH, emptied first, never to the seeds; a finding is written there
# too. With REPORT (extended regular expressions, each matched by a line of
# the output), the run must fail, and its output must hold a sanitizer
# report that matches them all: a planted fault's run, which also passes
# where the sanitizer aborts the process.
set -u
fuzzer=$1 scratch=$2 seeds=$3 runs=$4
rm -rf "$scratch"
mkdir -p "$scratch" || exit 1
if [ $# -lt 5 ]; then
  exec "$fuzzer" -seed=1 -runs="$runs" -print_final_stats=1 -artifact_prefix="$scratch/" \
    "$scratch" "$seeds"
fi
shift 4
"$fuzzer" -seed=1 -runs="$runs" -print_final_stats=1 -artifact_prefix="$scratch/" \
  "$scratch" "$seeds" >"$scratch/output.txt" 2>&1
status=$?
cat "$scratch/output.txt"
if [ "$status" -eq 0 ]; then
  echo "run_fuzzer.sh: the run found nothing in $runs executions"
  exit 1
fi
for report in "$@"; do
  if ! LC_ALL=C grep -Eq "$report" "$scratch/output.txt"; then
    echo "run_fuzzer.sh: the run failed (status $status) without a report matching '$report'"
    exit 1
  fi
done
echo "run_fuzzer.sh: found, as planted"
