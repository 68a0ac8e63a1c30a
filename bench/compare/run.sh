#!/usr/bin/env bash
# One command for the whole comparison: installs Lua 5.4 when missing, builds
# the release corv, and runs every workload against CPython and Lua.
# Arguments go to compare.py (e.g. --rounds 5, --tier programs, or workload
# names; --help lists them).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bash "$root/bench/compare/setup.sh" || echo "continuing without lua5.4" >&2
bash "$root/scripts/build.sh" release corv >/dev/null
exec python3 "$root/bench/compare/compare.py" --corv "$root/build/release/corv" "$@"
