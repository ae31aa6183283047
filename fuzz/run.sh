#!/usr/bin/env bash
# Builds the parser's fuzz target with clang and runs it: first every saved regression input,
# then fresh fuzzing for a bounded time.
#   fuzz/run.sh [SECONDS]     fuzz for SECONDS (default 20)
# A crash leaves its input in build/fuzz/artifacts/; keep it as fuzz/regressions/<name> once the
# fault is fixed, so the replay here and the unit tests run it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
build=build/fuzz
fuzzer=$build/bin/ozrel-parser-fuzzer

CC=clang CXX=clang++ cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target ozrel-parser-fuzzer

mkdir -p "$build/corpus" "$build/artifacts"
options=(-max_len=8192 -timeout=10 -rss_limit_mb=2048 -dict=fuzz/ir.dict
         -artifact_prefix="$build/artifacts/" -print_final_stats=1)

shopt -s nullglob
regressions=(fuzz/regressions/*)
if [ "${#regressions[@]}" -gt 0 ]; then
  echo "replaying ${#regressions[@]} regression inputs"
  "$fuzzer" "${options[@]}" "${regressions[@]}"
fi

echo "fuzzing for ${seconds} s"
# The first directory collects new inputs; the others seed it with real IR.
seeds=(tests/ir examples)
[ -d fuzz/regressions ] && seeds+=(fuzz/regressions)
# Bytecode seeds, written by the test build's tosa-opt when there is one, let mutations reach the
# bytecode reader.
tool=${TOSA_OPT:-build/test/bin/tosa-opt}
if [ -x "$tool" ]; then
  mkdir -p "$build/seeds-bytecode"
  for f in examples/*.ir tests/ir/*/*.ir; do
    out="$build/seeds-bytecode/$(basename "$f").bc"
    "$tool" --emit-bytecode --allow-unregistered-dialect "$f" -o "$out" 2>/dev/null || rm -f "$out"
  done
  seeds+=("$build/seeds-bytecode")
fi
"$fuzzer" "${options[@]}" -max_total_time="$seconds" "$build/corpus" "${seeds[@]}"
