#!/usr/bin/env bash
# Installs the Debian packages a job needs and the machine lacks, then returns.
#   ./setup.sh main   what building tosa-opt needs
#   ./setup.sh test   also what the tests, benchmarks and fuzz run need
# Does nothing when everything is present. Needs root (or sudo) only to install.
set -euo pipefail

main_packages=(cmake ninja-build g++ python3 pkg-config libxxhash-dev)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev)

job=${1:-test}
case "$job" in
  main) packages=("${main_packages[@]}") ;;
  test) packages=("${main_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [main|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ "${#missing[@]}" -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  run=()
elif command -v sudo >/dev/null 2>&1; then
  run=(sudo)
else
  echo "setup: missing Debian packages: ${missing[*]}" >&2
  echo "setup: install them as root with: apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update
"${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
