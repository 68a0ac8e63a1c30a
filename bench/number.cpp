// Number and BigInt speed: the small form, factorials, long divisions, display
// of long numbers, and the plain reference algorithms for comparison.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "number/number.h"
#include "tests/unit/number/reference.h"

namespace corvantis {
namespace {

Number parsed(const std::string& text) {
    Number n;
    Number::parse(text, n);
    return n;
}

std::string random_digits(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(n, '0');
    s[0] = static_cast<char>('1' + rng() % 9);
    for (size_t i = 1; i < n; ++i)
        s[i] = static_cast<char>('0' + rng() % 10);
    return s;
}

void BM_SmallAdd(benchmark::State& state) {
    Number a = parsed("1234.5"), b = parsed("0.25");
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(Number::add(a, b));
    }
}
BENCHMARK(BM_SmallAdd);

void BM_SmallMul(benchmark::State& state) {
    Number a = parsed("1234.5"), b = parsed("-0.25");
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(Number::mul(a, b));
    }
}
BENCHMARK(BM_SmallMul);

void BM_SmallCompare(benchmark::State& state) {
    Number a = parsed("1234.5"), b = parsed("1234.25");
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(Number::compare(a, b));
    }
}
BENCHMARK(BM_SmallCompare);

// 1000! the way a program computes it: one Number multiplication per factor.
void BM_Factorial1000(benchmark::State& state) {
    for (auto _ : state) {
        Number f(1);
        for (int i = 2; i <= 1000; ++i)
            f = Number::mul(f, Number(i));
        benchmark::DoNotOptimize(f);
    }
}
BENCHMARK(BM_Factorial1000)->Unit(benchmark::kMicrosecond);

void BM_Divide10000(benchmark::State& state) {
    Number a(state.range(0)), b(7);
    for (auto _ : state)
        benchmark::DoNotOptimize(Number::divide(a, b, 10000));
}
BENCHMARK(BM_Divide10000)->Arg(1)->Arg(22)->Unit(benchmark::kMicrosecond);

// The division step of 1/7 or 22/7 at 10000 digits (the dividend scaled by
// 10^10001) done by repeated subtraction; the rest of divide is extra on top.
void BM_Divide10000Reference(benchmark::State& state) {
    BigInt a = BigInt::mul_pow10(BigInt::from_u64(state.range(0)), 10001);
    BigInt b = BigInt::from_u64(7);
    for (auto _ : state) {
        BigInt q, r;
        reference::divmod(a, b, q, r);
        benchmark::DoNotOptimize(q);
    }
}
BENCHMARK(BM_Divide10000Reference)->Arg(1)->Arg(22)->Unit(benchmark::kMicrosecond);

// 10000 digits of 1 / x for a 5000-digit x: long division with a long divisor.
void BM_Divide10000ByLong(benchmark::State& state) {
    Number one(1), x = parsed(random_digits(5000, 3));
    for (auto _ : state)
        benchmark::DoNotOptimize(Number::divide(one, x, 10000));
}
BENCHMARK(BM_Divide10000ByLong)->Unit(benchmark::kMicrosecond);

void BM_ToString100000(benchmark::State& state) {
    Number n = parsed(random_digits(100000, 5) + "e-50000");
    for (auto _ : state)
        benchmark::DoNotOptimize(n.to_string());
}
BENCHMARK(BM_ToString100000)->Unit(benchmark::kMicrosecond);

void BM_MulLong(benchmark::State& state) {
    BigInt a = BigInt::from_digits(random_digits(state.range(0), 7));
    BigInt b = BigInt::from_digits(random_digits(state.range(0), 8));
    for (auto _ : state)
        benchmark::DoNotOptimize(BigInt::mul(a, b));
}
BENCHMARK(BM_MulLong)
    ->Arg(1000)
    ->Arg(2300)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

void BM_SquareLong(benchmark::State& state) {
    BigInt a = BigInt::from_digits(random_digits(state.range(0), 9));
    for (auto _ : state)
        benchmark::DoNotOptimize(BigInt::mul(a, a));
}
BENCHMARK(BM_SquareLong)
    ->Arg(1000)
    ->Arg(2700)
    ->Arg(100000)
    ->Arg(4000000)
    ->Unit(benchmark::kMicrosecond);

// A dividend of twice the divisor's digits: quotient and divisor alike long.
void BM_DivideLong(benchmark::State& state) {
    BigInt a = BigInt::from_digits(random_digits(2 * state.range(0), 10));
    BigInt b = BigInt::from_digits(random_digits(state.range(0), 11));
    for (auto _ : state) {
        BigInt q, r;
        BigInt::divmod(a, b, q, r);
        benchmark::DoNotOptimize(q);
    }
}
BENCHMARK(BM_DivideLong)
    ->Arg(1350)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

void BM_MulLongReference(benchmark::State& state) {
    BigInt a = BigInt::from_digits(random_digits(state.range(0), 7));
    BigInt b = BigInt::from_digits(random_digits(state.range(0), 8));
    for (auto _ : state)
        benchmark::DoNotOptimize(reference::mul(a, b));
}
BENCHMARK(BM_MulLongReference)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvantis

BENCHMARK_MAIN();
