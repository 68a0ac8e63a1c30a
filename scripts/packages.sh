#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only the ones
# that are missing, so a machine that has them all is left alone.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config python3 libgtest-dev libbenchmark-dev
          libpcg-cpp-dev bc groff-base vim dpkg-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
