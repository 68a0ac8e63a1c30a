#!/usr/bin/env bash
# Builds the fuzz flavour and runs each libFuzzer target for SECONDS (default
# 40, so the three targets take about two minutes). Every run starts from the
# seed corpora and the corpus earlier runs kept in build/fuzz/corpus/; any
# finding fails the script and leaves its input in build/fuzz/findings/. An
# input counts as hanging after 30 s: far above any input's own time, so that a
# machine shared with heavy work does not report its own slowness.
# Usage: scripts/fuzz.sh [seconds-per-target] [target...]   (targets: parse run number)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-40}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(parse run number)
bash "$root/scripts/build.sh" fuzz fuzz_parse fuzz_run fuzz_number || exit 1
dir="$root/build/fuzz"
rm -rf "$dir/seeds"
python3 "$root/tests/fuzz/seeds.py" "$dir/seeds" || exit 1
mkdir -p "$dir/findings"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
for target in "${targets[@]}"; do
  case "$target" in
    number) dict=number.dict; max_len=512 ;;
    *) dict=corvantis.dict; max_len=4096 ;;
  esac
  mkdir -p "$dir/corpus/$target"
  log="$dir/findings/$target.log"
  echo "== fuzz_$target for ${seconds}s"
  "$dir/tests/fuzz/fuzz_$target" "$dir/corpus/$target" "$dir/seeds/$target" \
    -dict="$root/tests/fuzz/$dict" -max_len=$max_len -max_total_time="$seconds" \
    -timeout=30 -rss_limit_mb=3072 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/$target-" >"$log" 2>&1
  status=$?
  runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
  echo "fuzz_$target: ${runs:-?} executions, status $status"
  if [ $status -ne 0 ]; then
    grep -E 'ERROR|SUMMARY|runtime error|fails for|Test unit written' "$log" | head -20
    failed=1
  fi
done
exit $failed
