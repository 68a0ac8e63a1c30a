// Random draws: the whole cost of one call per tier (dominated by the tier's
// gathering window, which is the point of the tiers), and the cost of a word
// once a generator is seeded.

#include <benchmark/benchmark.h>

#include "runtime/random.h"
#include "runtime/random_draws.h"

namespace corvantis {
namespace {

void BM_DrawForty(benchmark::State& state) {
    const auto tier = static_cast<RandomTier>(state.range(0));
    for (auto _ : state) {
        Number out;
        benchmark::DoNotOptimize(random_digits(tier, 40, out));
    }
}
BENCHMARK(BM_DrawForty)
    ->ArgName("tier")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5.0);

void BM_RangeSmall(benchmark::State& state) {
    const Number low(-3);
    const Number high(3);
    for (auto _ : state) {
        Number out;
        benchmark::DoNotOptimize(random_range(RandomTier::fast, low, high, out));
    }
}
BENCHMARK(BM_RangeSmall)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// After seeding, a 100000-digit draw is words only.
void BM_SeededHundredThousandDigits(benchmark::State& state) {
    Draws draws(RandomTier::fast);
    draws.next();
    const Number bound = Number::from_small(1, 100000);
    for (auto _ : state) {
        Number out;
        benchmark::DoNotOptimize(Number::random_below(bound, draws, out));
    }
}
BENCHMARK(BM_SeededHundredThousandDigits)->Unit(benchmark::kMicrosecond);

void BM_SeededWord(benchmark::State& state) {
    Draws draws(RandomTier::fast);
    draws.next();
    for (auto _ : state) {
        benchmark::DoNotOptimize(draws.next());
    }
}
BENCHMARK(BM_SeededWord);

}  // namespace
}  // namespace corvantis

BENCHMARK_MAIN();
