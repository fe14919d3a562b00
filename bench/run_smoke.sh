#!/bin/sh
# Generates a tiny corpus and runs every benchmark once on it: each must run and exit 0.
# Usage: run_smoke.sh BINARY_FOLDER WORK_FOLDER BENCHMARK...
set -eu
bin="$1"
work="$2"
shift 2
rm -rf "$work"
mkdir -p "$work"
"$bin/vellowstrand_corpus" "$work/home" 2 1
for benchmark in "$@"; do
  echo "== $benchmark"
  "$bin/$benchmark" "$work/home" "$work/history.sqlite"
done
