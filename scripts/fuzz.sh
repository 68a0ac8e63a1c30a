#!/usr/bin/env bash
# Builds the fuzz flavour and runs each libFuzzer target in turn, one at a time.
#
#   scripts/fuzz.sh [seconds-per-target] [target...]
#       each target for SECONDS (default 30, so the six targets take about
#       three minutes: the CI run);
#   scripts/fuzz.sh --long [executions] [target...]
#       the long local run: each target until it has run EXECUTIONS inputs
#       (default 10000000), at the lowest CPU priority, fastest target first.
#
# Targets: number parse prompt run differ lsp (all by default, in that order). Every run
# starts from the seed corpora and the corpus earlier runs kept in
# build/fuzz/corpus/; any finding fails the script and leaves its input in
# build/fuzz/findings/. An input counts as hanging after 30 s: far above any
# input's own time, so that a machine shared with heavy work does not report
# its own slowness.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
long=0
if [ "${1:-}" = "--long" ]; then
  long=1
  shift
  budget=${1:-10000000}
else
  budget=${1:-30}
fi
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(number parse prompt run differ lsp)
bash "$root/scripts/build.sh" fuzz "${targets[@]/#/fuzz_}" || exit 1
dir="$root/build/fuzz"
rm -rf "$dir/seeds"
python3 "$root/tests/fuzz/seeds.py" "$dir/seeds" || exit 1
mkdir -p "$dir/findings"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if [ $long -eq 1 ]; then
  limit=(-runs="$budget")
  runner=(nice -n 19)
else
  limit=(-max_total_time="$budget")
  runner=()
fi
failed=0
for target in "${targets[@]}"; do
  leaks=1
  case "$target" in
    number) dict=number.dict; max_len=512 ;;
    # Most prompt inputs keep what they allocate (the library variables their
    # lines create stay, as at a real prompt), so a leak scan after every input
    # would halve the target's speed; leaks are still looked for at the end.
    prompt) dict=corvantis.dict; max_len=4096; leaks=0 ;;
    lsp) dict=lsp.dict; max_len=16384 ;;
    *) dict=corvantis.dict; max_len=4096 ;;
  esac
  mkdir -p "$dir/corpus/$target" "$dir/seeds/$target"
  log="$dir/findings/$target.log"
  echo "== fuzz_$target: ${limit[0]}"
  "${runner[@]}" "$dir/tests/fuzz/fuzz_$target" "$dir/corpus/$target" "$dir/seeds/$target" \
    -dict="$root/tests/fuzz/$dict" -max_len=$max_len "${limit[@]}" \
    -detect_leaks=$leaks -timeout=30 -rss_limit_mb=3072 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/$target-" >"$log" 2>&1
  status=$?
  runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
  rate=$(grep -E '^stat::average_exec_per_sec' "$log" | awk '{print $2}')
  echo "fuzz_$target: ${runs:-?} executions, ${rate:-?} per second, status $status"
  if [ $status -ne 0 ]; then
    grep -E 'ERROR|SUMMARY|runtime error|fails for|Test unit written' "$log" | head -20
    failed=1
  fi
done
exit $failed
