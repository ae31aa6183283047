#!/usr/bin/env bash
# Builds the fuzz targets of the IR readers with clang and runs each: first every saved
# regression input, then fresh fuzzing for a bounded time.
#   fuzz/run.sh [SECONDS]     fuzz each target for SECONDS (default 20)
# FUZZ_BUILD_DIR moves the build tree; TOSA_OPT names the tosa-opt that writes bytecode seeds.
# A crash leaves its input in build/fuzz/artifacts/; it waits in fuzz/open/ while the fault is
# open and moves to fuzz/regressions/ once fixed, so the replay here and the unit tests run it
# from then on.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
build=${FUZZ_BUILD_DIR:-build/fuzz}

CC=clang CXX=clang++ cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target ozrel-parser-fuzzer ozrel-bytecode-fuzzer

mkdir -p "$build/artifacts"
options=(-timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build/artifacts/" -print_final_stats=1)

# Bytecode seeds, written by the test build's tosa-opt when there is one, let mutations reach the
# bytecode reader. Files of several cases do not convert and are left out.
tool=${TOSA_OPT:-build/test/bin/tosa-opt}
bytecode_seeds=()
if [ -x "$tool" ]; then
  mkdir -p "$build/seeds-bytecode"
  for f in examples/*.ir tests/ir/*/*.ir; do
    out="$build/seeds-bytecode/$(basename "$f").bc"
    "$tool" --emit-bytecode --allow-unregistered-dialect "$f" -o "$out" 2>/dev/null || rm -f "$out"
  done
  bytecode_seeds=("$build/seeds-bytecode")
fi

shopt -s nullglob
regressions=(fuzz/regressions/*)

# run NAME MAX_LEN DICT SEED_DIR...
run() {
  local name=$1 max_len=$2 dict=$3
  shift 3
  local fuzzer=$build/bin/ozrel-$name-fuzzer
  local flags=("${options[@]}" -max_len="$max_len")
  [ -n "$dict" ] && flags+=(-dict="$dict")
  if [ "${#regressions[@]}" -gt 0 ]; then
    echo "$name: replaying ${#regressions[@]} regression inputs"
    "$fuzzer" "${flags[@]}" "${regressions[@]}"
  fi
  # FUZZ_RUNS gives a fixed number of runs from a fixed seed: the same inputs on every run, so a
  # test that calls this passes or fails the same way each time.
  local limit=(-max_total_time="$seconds")
  if [ -n "${FUZZ_RUNS:-}" ]; then
    limit=(-seed=1 -runs="$FUZZ_RUNS")
    rm -rf "$build/corpus-$name"
    echo "$name: fuzzing ${FUZZ_RUNS} runs from seed 1"
  else
    echo "$name: fuzzing for ${seconds} s"
  fi
  # The first directory collects new inputs; the others seed it.
  mkdir -p "$build/corpus-$name"
  "$fuzzer" "${flags[@]}" "${limit[@]}" "$build/corpus-$name" "$@"
}

seeds=(tests/ir examples)
[ -d fuzz/regressions ] && seeds+=(fuzz/regressions)
run parser 8192 fuzz/ir.dict "${seeds[@]}" "${bytecode_seeds[@]}"
run bytecode 65536 "" "${bytecode_seeds[@]}"
