#!/usr/bin/env bash
# Installs what the comparison needs beyond the build: Lua 5.4 as the second
# peer and GNU time, which measures each process's CPU time and peak resident
# size. Only missing packages are installed, so a ready machine is left alone.
# The tests never need these, so they are not part of scripts/packages.sh.
set -euo pipefail
missing=()
command -v lua5.4 >/dev/null || missing+=(lua5.4)
[ -x /usr/bin/time ] || missing+=(time)
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing: ${missing[*]}; run this as root to install them" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
