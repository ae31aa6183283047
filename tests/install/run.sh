#!/usr/bin/env bash
# run.sh BUILD_DIR WORK_DIR CXX: installs BUILD_DIR into WORK_DIR/prefix, compiles every installed
# header on its own, builds the consumer project against the prefix and runs it.
set -euo pipefail
build=$1 work=$2 cxx=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

# Nothing installed may name the build or source tree.
src=$(cd "$here/../.." && pwd)
if grep -rIl -e "$build" -e "$src" "$prefix" ; then
  echo "install: the files above point back into the build or source tree" >&2
  exit 1
fi
for f in "$prefix"/bin/* "$prefix"/lib/*.so.*; do
  if readelf -d "$f" 2>/dev/null | grep -E 'R(UN)?PATH' | grep -q -e "$build" -e "$src"; then
    echo "install: $f has a run path into the build or source tree" >&2
    exit 1
  fi
done

# Each public header compiles alone against the installed tree.
cd "$prefix/include"
find brenvo ozrel tosa -name '*.h' | sort |
  xargs -P "$(nproc)" -I{} sh -c \
    'echo "#include \"{}\"" | "$1" -std=c++20 -fsyntax-only -I. -x c++ - || { echo "install: {} does not compile alone" >&2; exit 255; }' _ "$cxx"

log=$work/consumer.log
{ cmake -S "$here" -B "$work/consumer" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_PREFIX_PATH="$prefix" && cmake --build "$work/consumer"; } >"$log" 2>&1 ||
  { cat "$log"; echo "install: the consumer does not build against the package" >&2; exit 1; }
"$work/consumer/consumer" > "$work/out.txt"
grep -q 'tosa.add %arg0, %arg1' "$work/out.txt"
grep -q 'tosa.abs %arg0' "$work/out.txt"
"$prefix/bin/tosa-opt" "$src/examples/model.ir" >/dev/null
echo "install: ok"
