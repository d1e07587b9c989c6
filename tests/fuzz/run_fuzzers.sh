#!/usr/bin/env bash
# Runs every fuzz target of a sanitized build (the "sanitize" preset) for SECONDS each, one
# after the other, starting from its corpus. New inputs go to a scratch folder, never into the
# repository; an input that breaks a target is kept in BUILD_DIR/fuzz-findings/ and named.
# Usage: tests/fuzz/run_fuzzers.sh BUILD_DIR [SECONDS]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-30}
runs=${TESSARY_FUZZ_RUNS:-100000}
findings=$build/fuzz-findings
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$findings"
failed=()
for corpus in "$here"/corpus/*/; do
  name=$(basename "$corpus")
  target=$build/tests/fuzz/$name
  mkdir -p "$scratch/$name"
  # -close_fd_mask=3 keeps the targets' own output out; libFuzzer and the sanitizers still report.
  # A fixed seed and a cap on the inputs make a run repeatable: what passed here passes in CI.
  start=$(date +%s.%N)
  if "$target" -seed=1 -runs="$runs" -max_total_time="$seconds" -timeout=30 -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$findings/$name-" "$scratch/$name" "$corpus" >"$scratch/$name.log" 2>&1; then
    # What happened, from libFuzzer's final stats and the clock: a target may stop at either bound.
    inputs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\)$/\1/p' "$scratch/$name.log")
    taken=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
    bound="the ${seconds} s limit"
    [ "${inputs:-0}" -lt "$runs" ] || bound="the cap of $runs inputs"
    echo "fuzz $name: ${inputs:-?} inputs in ${taken} s (stopped at $bound), nothing found"
  else
    tail -n 80 "$scratch/$name.log" >&2
    echo "fuzz $name: FAILED, the input is in $findings" >&2
    failed+=("$name")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz targets that failed: ${failed[*]}" >&2; exit 1; }
