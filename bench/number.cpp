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

// Quotients of small-form operands: a whole quotient, a short terminating
// one, a decimal one, and quotients that do not terminate at the default 34
// digits and at 12 digits.
void BM_SmallDivide(benchmark::State& state) {
    static const char* const cases[][2] = {
        {"98765", "5"}, {"1", "8"}, {"12.75", "0.5"}, {"1", "3"}, {"355", "113"}};
    const auto& c = cases[state.range(0)];
    Number a = parsed(c[0]), b = parsed(c[1]);
    int digits = static_cast<int>(state.range(1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(Number::divide(a, b, digits));
    }
    state.SetLabel(std::string(c[0]) + "/" + c[1]);
}
BENCHMARK(BM_SmallDivide)
    ->Args({0, 34})
    ->Args({1, 34})
    ->Args({2, 34})
    ->Args({3, 34})
    ->Args({4, 34})
    ->Args({4, 12});

void BM_SmallModulo(benchmark::State& state) {
    Number a = parsed("98765"), b = parsed("10");
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(Number::modulo(a, b));
    }
}
BENCHMARK(BM_SmallModulo);

// Whole numbers of a few thousand digits, the size a spigot for digits of pi
// works at: a sum, a difference, a product by a word, a remainder with a short
// quotient and an exact whole quotient.
void BM_MidSize(benchmark::State& state) {
    size_t n = static_cast<size_t>(state.range(1));
    Number a = parsed(random_digits(n, 12)), b = parsed(random_digits(n - 5, 13));
    Number c = Number::mul(b, parsed("98765"));
    Number k(12345);
    for (auto _ : state) {
        switch (state.range(0)) {
            case 0:
                benchmark::DoNotOptimize(Number::add(a, b));
                break;
            case 1:
                benchmark::DoNotOptimize(Number::sub(a, b));
                break;
            case 2:
                benchmark::DoNotOptimize(Number::mul(a, k));
                break;
            case 3:
                benchmark::DoNotOptimize(Number::modulo(a, b));
                break;
            default:
                benchmark::DoNotOptimize(Number::divide(c, b, 34));
                break;
        }
    }
    static const char* const names[] = {"add", "sub", "mul by word", "modulo", "exact divide"};
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_MidSize)->ArgsProduct({{0, 1, 2, 3, 4}, {500, 5000}})->Unit(benchmark::kMicrosecond);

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
