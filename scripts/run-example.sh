#!/usr/bin/env bash
# Builds corv (release) and runs a program: by default examples/hello.corv.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/packages.sh"
bash "$root/scripts/build.sh" release corv >/dev/null
exec "$root/build/release/corv" "${@:-$root/examples/hello.corv}"
