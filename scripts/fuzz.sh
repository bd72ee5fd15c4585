#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs each for a while over its seed corpus in
# tests/fuzz/corpus/<target>/ (with the tokens of tests/fuzz/<target>.dict when there is
# one). New inputs go to build/fuzz/work/ (the seeds stay as they are); a crashing input is
# written to build/fuzz/artifacts/ and fails the run.
#   bash scripts/fuzz.sh [seconds per target]      (default: each target's own budget)
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$root"

ensure_debian_packages "${fuzz_debian_packages[@]}"
ensure_tools_venv

# Seconds per target where it needs more than the default.
declare -A budgets=([json_reader_fuzz]=60)
default_budget=30
[ $# -gt 0 ] && default_budget=$1

log "fuzz targets (clang $clang_version)"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="clang++-$clang_version" \
  -DTOVRA_FUZZ=ON -DTOVRA_BUILD_MODULE=OFF -DTOVRA_BUILD_TESTS=OFF >/dev/null
cmake --build build/fuzz

mkdir -p build/fuzz/artifacts
shopt -s nullglob
for source in tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" .cpp)
  seconds=${budgets[$name]:-$default_budget}
  [ $# -gt 0 ] && seconds=$1
  seeds="tests/fuzz/corpus/$name"
  [ -d "$seeds" ] || { echo "no seed corpus $seeds" >&2; exit 1; }
  work="build/fuzz/work/$name"
  mkdir -p "$work"
  log "fuzz $name for ${seconds}s ($(ls "$seeds" | wc -l) seeds)"
  output="build/fuzz/work/$name.log"
  dict=()
  [ -f "tests/fuzz/$name.dict" ] && dict=(-dict="tests/fuzz/$name.dict")
  rc=0
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build/fuzz/tests/fuzz/$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
    "${dict[@]}" -artifact_prefix="build/fuzz/artifacts/$name-" "$work" "$seeds" >"$output" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ]; then
    tail -n 60 "$output" >&2
    echo "fuzz target $name failed (exit $rc); the input is in build/fuzz/artifacts/" >&2
    exit 1
  fi
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$output" || true
done
