#!/usr/bin/env bash
# Builds the release and the sanitizer flavours and runs every test in both,
# then runs the fuzz targets for a bounded time.
# Ends with one line: "N passed, N failed" over all ctest entries of both builds.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/packages.sh" || exit 1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
passed=0
failed=0
for flavour in release asan; do
  echo "== $flavour"
  if ! bash "$root/scripts/build.sh" "$flavour"; then
    echo "build of $flavour failed"
    failed=$((failed + 1))
    continue
  fi
  log=$(mktemp)
  (cd "$root/build/$flavour" && ctest --output-on-failure -j2) | tee "$log"
  summary=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  bad=$(sed -E 's/.* ([0-9]+) tests failed out of.*/\1/' <<<"$summary")
  if [ -z "$summary" ]; then
    echo "no ctest summary for $flavour"
    failed=$((failed + 1))
  else
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
  rm -f "$log"
done
# The runtime's concurrent parts (library store, console) and top-level code
# read by other threads once more under ThreadSanitizer; a race report fails
# the run.
echo "== tsan"
if bash "$root/scripts/build.sh" tsan test_runtime test_driver &&
   TSAN_OPTIONS=halt_on_error=1 "$root/build/tsan/tests/test_runtime" \
     --gtest_filter='LibraryConcurrency.*:Console.*' &&
   TSAN_OPTIONS=halt_on_error=1 "$root/build/tsan/tests/test_driver" \
     --gtest_filter='TopLevelThreads.*'; then
  passed=$((passed + 1))
else
  echo "tsan run failed"
  failed=$((failed + 1))
fi
# Every fuzz target for a bounded time (about two minutes in all); a finding
# fails the run.
echo "== fuzz"
if bash "$root/scripts/fuzz.sh" 30; then
  passed=$((passed + 1))
else
  echo "fuzz run failed"
  failed=$((failed + 1))
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
