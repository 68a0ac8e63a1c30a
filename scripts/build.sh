#!/usr/bin/env bash
# Configures and builds one flavour: release (default) or asan.
# Usage: scripts/build.sh [release|asan|tsan|fuzz] [ninja targets...]
# fuzz: the libFuzzer targets of tests/fuzz, built with clang.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-release}
shift || true
case "$flavour" in
  release) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANTIS_SANITIZE=address) ;;
  tsan) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANTIS_SANITIZE=thread) ;;
  fuzz) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANTIS_SANITIZE=fuzzer -DCORVANTIS_FUZZ=ON
               -DCORVANTIS_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++-14) ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac
dir="$root/build/$flavour"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" ${CORVANTIS_CMAKE_ARGS:-}
fi
cmake --build "$dir" -- "$@"
