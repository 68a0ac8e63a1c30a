#pragma once

// Exact decimal numbers: value = coefficient x 10^exponent.
//
// Invariants:
// - Small form (`big_sign` 0): `small` is the signed coefficient and is never
//   -2^63, so negation and abs stay in 64 bits.
// - Big form (`big_sign` 1 or -1, the sign): used exactly when the magnitude
//   exceeds 2^63 - 1; `small` holds the address of the counted block that
//   keeps the magnitude, so that a number takes 16 bytes either way.
// - Zero is small = 0, exponent = 0, no magnitude: there is no negative zero.
// - Representations are not normalized (15e2 and 1500 are both valid); every
//   operation treats them alike.
// - Exponents are clamped to 32 bits whenever a wider one is produced.
// - A magnitude is never changed after it is built, so copies share it freely
//   across threads.

#include <atomic>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "number/bigint.h"

namespace corvantis {

// 10^0 .. 10^18 as signed 64-bit values.
extern const long long POW10[19];

// out = v * 10^k. False when k is outside 0..18; otherwise true exactly when the
// product fits a signed 64-bit integer (out then wraps on overflow).
bool scale_ll(long long v, long long k, long long& out);

class Number {
  public:
    enum class Rounding { Floor, Ceil, Round };

    // Division digits are capped here; random bounds at this many digits.
    static constexpr int kMaxDivisionDigits = 10000;
    static constexpr size_t kMaxRandomDigits = 100001;

    Number() = default;
    Number(const Number& other) noexcept
        : small(other.small), exponent(other.exponent), big_sign(other.big_sign) {
        if (big_sign) block()->count.fetch_add(1, std::memory_order_relaxed);
    }
    Number(Number&& other) noexcept
        : small(other.small), exponent(other.exponent), big_sign(other.big_sign) {
        other.big_sign = 0;
        other.small = 0;
    }
    Number& operator=(const Number& other) noexcept {
        Number copy(other);
        swap(copy);
        return *this;
    }
    Number& operator=(Number&& other) noexcept {
        Number taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~Number() {
        if (big_sign) release();
    }
    void swap(Number& other) noexcept {
        std::swap(small, other.small);
        std::swap(exponent, other.exponent);
        std::swap(big_sign, other.big_sign);
    }

    template <std::integral T>
    requires(!std::same_as<T, bool>) explicit Number(T v) {
        if constexpr (std::is_signed_v<T>) {
            *this = from_small(static_cast<long long>(v), 0);
        } else {
            *this = from_u64(static_cast<uint64_t>(v));
        }
    }

    // Construction. A zero magnitude gives zero; the exponent is clamped to 32 bits.
    static Number make(int sign, BigInt magnitude, long long exponent);
    static Number from_small(long long v, int e) {
        if (v == kMinSmall) return from_min_small(e);
        Number n;
        n.small = v;
        n.exponent = v == 0 ? 0 : e;
        return n;
    }
    static Number from_u64(uint64_t n);

    // Inspection.
    int sign() const;
    BigInt magnitude() const;
    // magnitude x 10^(exponent - target); requires target <= exponent.
    BigInt scaled_magnitude(long long target) const;
    bool small_parts(long long& v, int& e) const {
        if (big_sign) return false;
        v = small;
        e = exponent;
        return true;
    }
    // The coefficient of a whole number held in the small form with exponent
    // 0, the evaluator's fast case; false for every other number.
    bool small_whole(long long& v) const {
        if (big_sign || exponent != 0) return false;
        v = small;
        return true;
    }
    size_t payload_bytes() const;
    // Canonical digits (no trailing zeros; zero is "0" with exp 0) and exponent.
    void normalized(std::string& digits, long long& exp) const;
    bool is_integer() const;
    // An integer within -(2^63 - 1) .. 2^63 - 1; out is untouched on failure.
    bool to_integer(long long& out) const;
    // Digits written out without an exponent: 0 counts 1, 1500 counts 4, 0.05 counts 1.
    size_t digit_count() const;
    // |value| when it is an integer of at most max digits; out is untouched on failure.
    bool integer_magnitude(BigInt& out, size_t max) const;
    // Display text: plain or scientific, never a trailing zero after the point.
    std::string to_string() const;

    // Arithmetic.
    Number abs() const;
    Number negated() const;
    Number floor() const { return rounded(Rounding::Floor); }
    Number ceil() const { return rounded(Rounding::Ceil); }
    Number round() const { return rounded(Rounding::Round); }
    Number rounded(Rounding mode) const;

    static int compare(const Number& a, const Number& b);
    static Number add(const Number& a, const Number& b);
    static Number sub(const Number& a, const Number& b);
    static Number mul(const Number& a, const Number& b);
    // Exact when the quotient terminates; otherwise `digits` significant digits
    // (clamped to 1..10000), rounded half away from zero. A zero operand gives zero.
    static Number divide(const Number& a, const Number& b, int digits);
    // Remainder of truncated division: takes the dividend's sign. Zero operand gives zero.
    static Number modulo(const Number& a, const Number& b);

    // The whole text must be a literal: [+-] (d+[.d*] | .d+) [(e|E)[+-]d+].
    // out is untouched on failure.
    static bool parse(std::string_view text, Number& out);
    // A uniform integer in [0, bound) when bound is a positive integer of at most
    // kMaxRandomDigits digits; out is untouched on failure.
    static bool random_below(const Number& bound, Bits32& bits, Number& out);

  private:
    static constexpr long long kMinSmall = -9223372036854775807LL - 1;
    // -2^63 x 10^e, which only the big form holds.
    static Number from_min_small(int e);

    bool is_zero() const { return !big_sign && small == 0; }
    // Exponent minus target, which can exceed 32 bits.
    long long distance_to(long long target) const { return exponent - target; }
    // The quotient of two small forms in machine words, for digits already
    // clamped; false when the general division has to decide.
    static bool divide_small(const Number& a, const Number& b, long long digits, Number& out);
    // Decimal digits of the stored coefficient's magnitude.
    long long magnitude_digits() const;
    // The magnitude scaled to exponent target (target <= exponent), without a
    // copy when it is the stored big magnitude itself; scratch holds it otherwise.
    const BigInt& aligned_magnitude(long long target, BigInt& scratch) const;

    // A big form's magnitude with the count of the numbers sharing it.
    struct BigBlock {
        std::atomic<uint32_t> count{1};
        BigInt magnitude;
        explicit BigBlock(BigInt m) : magnitude(std::move(m)) {}
    };
    BigBlock* block() const { return reinterpret_cast<BigBlock*>(static_cast<uintptr_t>(small)); }
    const BigInt& big() const { return block()->magnitude; }
    // Drops this number's share of its block, the last one freeing it.
    void release() noexcept;

    long long small = 0;
    int32_t exponent = 0;
    int8_t big_sign = 0;
};

}  // namespace corvantis
