#pragma once

// Unbounded non-negative integers in base-10^9 words.
//
// Invariants kept by every operation: limbs are least significant first, each
// word is below 10^9, the top word is never 0, and zero is the empty array. The
// base is a power of ten so that decimal text converts by splitting and joining
// groups of nine digits.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvantis {

// A source of uniformly distributed 32-bit words. The random module implements
// it; big draws only consume it, so it lives with the numbers that need it.
class Bits32 {
  public:
    virtual ~Bits32() = default;
    virtual uint32_t next() = 0;
};

struct BigInt {
    static constexpr uint32_t kBase = 1000000000u;
    static constexpr int kBaseDigits = 9;

    std::vector<uint32_t> limbs;

    void trim();
    bool is_zero() const { return limbs.empty(); }

    static BigInt from_u64(uint64_t n);
    // Every character must be '0'..'9'; leading zeros are allowed.
    static BigInt from_digits(const char* text, size_t len);
    static BigInt from_digits(const std::string& text) {
        return from_digits(text.data(), text.size());
    }

    // Zero has one digit.
    size_t digit_count() const;
    // Decimal text without sign or leading zeros; zero is "0".
    std::string to_digits() const;
    // True when the value is at most 2^63 - 1.
    bool fits_ll() const;
    // Meaningful only when fits_ll() holds.
    long long to_ll() const;

    static int compare(const BigInt& a, const BigInt& b);
    static BigInt add(const BigInt& a, const BigInt& b);
    // Requires a >= b.
    static BigInt sub(const BigInt& a, const BigInt& b);
    static BigInt mul_small(const BigInt& a, uint32_t m);
    static BigInt mul(const BigInt& a, const BigInt& b);
    static BigInt mul_pow10(const BigInt& a, uint32_t k);
    // Quotient and remainder of a / b; b = 0 gives q = 0, r = a.
    static void divmod(const BigInt& a, const BigInt& b, BigInt& q, BigInt& r);

    // Uniform over [0, bound); draws words from bits in a fixed order so that a
    // seeded source reproduces its results. Zero bound gives zero and draws nothing.
    static BigInt random_below(const BigInt& bound, Bits32& bits);

    friend bool operator==(const BigInt& a, const BigInt& b) { return a.limbs == b.limbs; }
};

}  // namespace corvantis
