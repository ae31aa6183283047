#!/usr/bin/env bash
# Builds the fuzz targets of the IR readers with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer, the tosa dialect loaded) and runs each: first every saved
# regression input, then fresh fuzzing for a bounded time.
#   fuzz/run.sh [SECONDS]     fuzz each target for SECONDS (default 20)
# FUZZ_BUILD_DIR moves the build tree; TOSA_OPT names the tosa-opt that writes bytecode seeds.
# FUZZ_RUNS gives a fixed number of runs from a fixed seed instead of a time.
# FUZZ_TARGETS picks targets ("parser bytecode" by default); FUZZ_FORK=N fuzzes with N processes
# and goes on past crashes, keeping each crashing input. FUZZ_NO_BUILD=1 skips the build.
# A crash leaves its input in the build's artifacts/ (listed at the end with what broke); it
# waits in fuzz/open/ while the fault is open and moves to fuzz/regressions/ once fixed, so the
# replay here and the unit tests run it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
build=${FUZZ_BUILD_DIR:-build/fuzz}
targets=${FUZZ_TARGETS:-parser bytecode}

if [ -z "${FUZZ_NO_BUILD:-}" ]; then
  CC=clang CXX=clang++ cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    >/dev/null
  cmake --build "$build" --target ozrel-parser-fuzzer ozrel-bytecode-fuzzer
fi

mkdir -p "$build/artifacts"
options=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
# Unchanged IR prints exactly as read; neither target leaks on any input.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# Seeds: every case of every test file and example on its own (text), and the same cases as
# bytecode, written by the test build's tosa-opt when there is one.
# Each set of targets writes its own seeds, so two runs at once do not share them.
seed_root=$build/seeds-${targets// /-}
seed_text=$seed_root/text
seed_bytecode=$seed_root/bytecode
rm -rf "$seed_text" "$seed_bytecode"
mkdir -p "$seed_text" "$seed_bytecode"
python3 - "$seed_text" examples/*.ir tests/ir/*/*.ir <<'PY'
import os, re, sys
out = sys.argv[1]
for path in sys.argv[2:]:
    text = open(path, encoding="utf-8", errors="replace").read()
    name = path.replace("/", "_")
    for i, case in enumerate(re.split(r"(?m)^// -----.*\n?", text)):
        if case.strip():
            with open(os.path.join(out, "%s.%d" % (name, i)), "w", encoding="utf-8") as f:
                f.write(case)
PY
tool=${TOSA_OPT:-build/test/bin/tosa-opt}
if [ -x "$tool" ]; then
  # Cases that do not read (error tests) give no bytecode.
  find "$seed_text" -type f -print0 | xargs -0 -P 4 -I{} sh -c \
    '"$1" --emit-bytecode --allow-unregistered-dialect "$2" -o "$3/${2##*/}.bc" 2>/dev/null ||
       rm -f "$3/${2##*/}.bc"' sh "$tool" {} "$seed_bytecode"
fi
echo "seeds: $(ls "$seed_text" | wc -l) text, $(ls "$seed_bytecode" | wc -l) bytecode"

shopt -s nullglob
regressions=(fuzz/regressions/*)
status=0

# run NAME MAX_LEN DICT SEED_DIR...
run() {
  local name=$1 max_len=$2 dict=$3
  shift 3
  local fuzzer=$build/bin/ozrel-$name-fuzzer
  local artifacts=$build/artifacts/$name
  mkdir -p "$artifacts"
  local flags=("${options[@]}" -max_len="$max_len" -artifact_prefix="$artifacts/")
  [ -n "$dict" ] && flags+=(-dict="$dict")
  if [ "${#regressions[@]}" -gt 0 ]; then
    echo "$name: replaying ${#regressions[@]} regression inputs"
    "$fuzzer" "${flags[@]}" "${regressions[@]}" || return 1
  fi
  # A fixed number of runs from a fixed seed reads the same inputs on every run, so a test that
  # calls this passes or fails the same way each time.
  local limit=(-max_total_time="$seconds")
  if [ -n "${FUZZ_RUNS:-}" ]; then
    limit=(-seed=1 -runs="$FUZZ_RUNS")
    rm -rf "$build/corpus-$name"
    echo "$name: fuzzing ${FUZZ_RUNS} runs from seed 1"
  else
    echo "$name: fuzzing for ${seconds} s"
  fi
  [ -n "${FUZZ_FORK:-}" ] && limit+=(-fork="$FUZZ_FORK" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  # The first directory collects new inputs; the others seed it.
  mkdir -p "$build/corpus-$name"
  local result=0
  "$fuzzer" "${flags[@]}" "${limit[@]}" "$build/corpus-$name" "$@" || result=$?
  # Each saved input, replayed alone, says what it broke: one line per input, not one abort for
  # all of them.
  local crash
  for crash in "$artifacts"/*; do
    local replay what
    replay=$("$fuzzer" "${flags[@]}" "$crash" 2>&1) && what='no longer fails' ||
      what=$(grep -m1 -E 'ERROR: |runtime error|broken|failed without|SUMMARY' <<<"$replay" || true)
    echo "$name: $crash: $what"
  done
  return $result
}

for target in $targets; do
  case $target in
  parser) run parser 8192 fuzz/ir.dict "$seed_text" "$seed_bytecode" fuzz/regressions || status=1 ;;
  bytecode) run bytecode 65536 "" "$seed_bytecode" || status=1 ;;
  esac
done
exit $status
