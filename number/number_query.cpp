// Questions about a Number's value: canonical digits, integrality, size, order.

#include "number/number.h"

namespace corvantis {

namespace {

// Answers questions about a value without changing it. Small coefficients mostly stay in 64-bit
// arithmetic; big ones go through normalized() when their digits matter, which moves trailing
// zeros from the coefficient into the exponent, so that equal values yield the same digits and
// exponent. An exponent still negative after that step means a real fraction, which is how big
// values are tested for being whole.
uint64_t magnitude_u64(long long v) {
    return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

}  // namespace

long long Number::magnitude_digits() const {
    if (big_sign) return static_cast<long long>(big().digit_count());
    uint64_t m = magnitude_u64(small);
    long long n = 1;
    while (m >= 10) {
        m /= 10;
        ++n;
    }
    return n;
}

void Number::normalized(std::string& digits, long long& exp) const {
    if (is_zero()) {
        digits.assign(1, '0');
        exp = 0;
        return;
    }
    digits = big_sign ? big().to_digits() : std::to_string(magnitude_u64(small));
    // 1500 with exponent -3 gives digits 15 and exp -1. At least one digit is kept.
    size_t keep = digits.size();
    while (keep > 1 && digits[keep - 1] == '0')
        --keep;
    exp = static_cast<long long>(exponent) + static_cast<long long>(digits.size() - keep);
    digits.resize(keep);
}

bool Number::is_integer() const {
    if (exponent >= 0) return true;
    // A small coefficient has at most 19 digits, so a point further left
    // leaves a fraction.
    if (!big_sign) return exponent >= -18 && small % POW10[-exponent] == 0;
    std::string digits;
    long long exp = 0;
    normalized(digits, exp);
    return exp >= 0;
}

bool Number::to_integer(long long& out) const {
    if (!big_sign) {
        // In machine words: a whole number scaled up, or one whose trailing
        // zeros a negative exponent takes away.
        long long v = 0;
        if (exponent == 0) {
            v = small;
        } else if (exponent > 0) {
            if (!scale_ll(small, exponent, v)) return false;
        } else {
            if (exponent < -18 || small % POW10[-exponent] != 0) return false;
            v = small / POW10[-exponent];
        }
        out = v;
        return true;
    }
    std::string digits;
    long long exp = 0;
    normalized(digits, exp);
    if (exp < 0) return false;
    if (digits == "0") {
        out = 0;
        return true;
    }
    // The digits are not zero here, so anything scaled past 10^32 is far outside long long;
    // leaving now spares a costly multiplication.
    if (exp > 32) return false;
    BigInt m = BigInt::mul_pow10(BigInt::from_digits(digits), static_cast<uint32_t>(exp));
    if (!m.fits_ll()) return false;
    long long v = m.to_ll();
    out = sign() < 0 ? -v : v;
    return true;
}

size_t Number::digit_count() const {
    std::string digits;
    long long exp = 0;
    normalized(digits, exp);
    // Zeros put back by a positive exp count too: 1200 is 12 with exp 2, so 4; 1.25 is 125 with
    // exp -2, so 3.
    return digits.size() + static_cast<size_t>(exp > 0 ? exp : 0);
}

bool Number::integer_magnitude(BigInt& out, size_t max) const {
    if (is_zero()) {
        out = BigInt{};
        return true;
    }
    std::string digits;
    long long exp = 0;
    normalized(digits, exp);
    if (exp < 0) return false;
    // Checked before scaling, so max also bounds the size of the number built. Zero passes
    // whatever max is.
    if (digits.size() + static_cast<unsigned long long>(exp) > max) return false;
    out = BigInt::mul_pow10(BigInt::from_digits(digits), static_cast<uint32_t>(exp));
    return true;
}

int Number::compare(const Number& a, const Number& b) {
    if (!a.big_sign && !b.big_sign && a.exponent == b.exponent) {
        return a.small < b.small ? -1 : (a.small > b.small ? 1 : 0);
    }
    int sa = a.sign(), sb = b.sign();
    if (sa != sb) return sa < sb ? -1 : 1;
    if (sa == 0) return 0;
    // Aligning to the lower exponent means both sides are only multiplied, so the comparison stays
    // exact.
    int32_t c = std::min(a.exponent, b.exponent);
    if (!a.big_sign && !b.big_sign) {
        long long x = 0, y = 0;
        if (scale_ll(a.small, a.distance_to(c), x) && scale_ll(b.small, b.distance_to(c), y)) {
            return x < y ? -1 : (x > y ? 1 : 0);
        }
    }
    // Where the leading digits sit decides before any scaling, which would
    // cost in proportion to the distance between the exponents.
    long long lead_a = a.magnitude_digits() + static_cast<long long>(a.exponent);
    // 5e30 against 7e10 puts the leads at 31 and 11: scale_ll refuses the shift of 20 above, and
    // this settles it.
    long long lead_b = b.magnitude_digits() + static_cast<long long>(b.exponent);
    int r = 0;
    if (lead_a != lead_b) {
        r = lead_a < lead_b ? -1 : 1;
    } else {
        BigInt scratch_a, scratch_b;
        // Equal leads mean the exponents differ by exactly as much as the digit counts, so scaling
        // cannot make one side longer than the other.
        r = BigInt::compare(a.aligned_magnitude(c, scratch_a), b.aligned_magnitude(c, scratch_b));
    }
    return sa < 0 ? -r : r;
}

}  // namespace corvantis
