#!/usr/bin/env bash
# Runs every fuzz target of a sanitized build (the "sanitize" preset) for SECONDS each, one
# after the other, starting from its corpus. New inputs go to a scratch folder, never into the
# repository; an input that breaks a target is kept in BUILD_DIR/fuzz-findings/ and named.
# Usage: tests/fuzz/run_fuzzers.sh BUILD_DIR [SECONDS]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-30}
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
  if "$target" -seed=1 -runs="${TESSARY_FUZZ_RUNS:-100000}" -max_total_time="$seconds" -timeout=30 -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$findings/$name-" "$scratch/$name" "$corpus" >"$scratch/$name.log" 2>&1; then
    echo "fuzz $name: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$scratch/$name.log" | grep -o '[0-9]*$') inputs in ${seconds}s, nothing found"
  else
    tail -n 80 "$scratch/$name.log" >&2
    echo "fuzz $name: FAILED, the input is in $findings" >&2
    failed+=("$name")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz targets that failed: ${failed[*]}" >&2; exit 1; }
