// Arithmetic on Numbers: the small form stays in 64-bit arithmetic and moves
// to BigInt magnitudes only on overflow or when an operand is already big.

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <limits>
#include <numeric>

#include "number/limbs_internal.h"
#include "number/number.h"

namespace corvantis {

namespace {

constexpr long long kMinLL = std::numeric_limits<long long>::min();

bool fits_word(long long v) {
    return v >= -0xFFFFFFFFLL && v <= 0xFFFFFFFFLL;
}

uint32_t word_of(long long v) {
    return static_cast<uint32_t>(v < 0 ? -v : v);
}

// Adds one to a run of decimal digits in place; "999" becomes "1000".
void increment_digits(std::string& digits) {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9')
        digits[--i] = '0';
    if (i == 0) {
        digits.insert(digits.begin(), '1');
    } else {
        ++digits[i - 1];
    }
}

BigInt power_of(uint32_t d, long long k) {
    BigInt result = BigInt::from_u64(1), base = BigInt::from_u64(d);
    for (; k != 0; k >>= 1) {
        if (k & 1) result = BigInt::mul(result, base);
        if (k > 1) base = BigInt::mul(base, base);
    }
    return result;
}

// Whether d^k divides n, for d = 2 or 5: the base 10^9 is a multiple of d^9,
// so n modulo d^k depends only on the lowest ceil(k / 9) words of n.
bool divisible_by_power(const BigInt& n, uint32_t d, long long k) {
    size_t words = std::min(n.limbs.size(), static_cast<size_t>((k + 8) / 9));
    BigInt low, q, r;
    low.limbs.assign(n.limbs.begin(), n.limbs.begin() + static_cast<std::ptrdiff_t>(words));
    low.trim();
    if (low.is_zero()) return true;
    BigInt::divmod(low, power_of(d, k), q, r);
    return r.is_zero();
}

// How often d (2 or 5) divides the non-zero n. Found by doubling and then
// halving the exponent, so a factor present a million times costs a few dozen
// short tests rather than a million divisions of the whole of n.
long long factor_count(const BigInt& n, uint32_t d) {
    long long divides = 0, fails = 1;
    while (divisible_by_power(n, d, fails)) {
        divides = fails;
        fails *= 2;
    }
    while (fails - divides > 1) {
        long long mid = divides + (fails - divides) / 2;
        (divisible_by_power(n, d, mid) ? divides : fails) = mid;
    }
    return divides;
}

// y = 2^twos 5^fives rest, with rest coprime to 10.
struct Factors {
    long long twos, fives;
    BigInt rest;
};

Factors factors_of(const BigInt& y) {
    Factors f{factor_count(y, 2), factor_count(y, 5), BigInt{}};
    BigInt unused;
    BigInt::divmod(y, BigInt::mul(power_of(2, f.twos), power_of(5, f.fives)), f.rest, unused);
    return f;
}

// The quotient of x by y when it runs to more than surplus digits beyond the
// digits kept, at k = 0. Writes q, r and k as the full division followed by
// the termination test would, except that a quotient that does not terminate
// comes without its last surplus digits (only the kept digits and the one
// after them are read) and with a stand-in non-zero remainder; returns the
// number of digits so cut. floor(floor(x / 10^s) / y) = floor(x / (y 10^s)),
// so cutting the dividend cuts the quotient, and y divides x exactly when its
// part coprime to 10 divides x and x has at least y's factors 2 and 5.
long long long_quotient(const BigInt& x, const BigInt& y, long long surplus, BigInt& q, BigInt& r,
                        long long& k) {
    Factors f = factors_of(y);
    BigInt quotient, remainder;
    BigInt::divmod(x, f.rest, quotient, remainder);
    if (remainder.is_zero()) {
        if (divisible_by_power(x, 2, f.twos) && divisible_by_power(x, 5, f.fives)) {
            BigInt::divmod(x, y, q, r);
        } else {
            k = std::max(f.twos, f.fives);
            BigInt::divmod(BigInt::mul_pow10(x, static_cast<uint32_t>(k)), y, q, r);
        }
        return 0;
    }
    BigInt shortened, low;
    size_t words = static_cast<size_t>(surplus / BigInt::kBaseDigits);
    shortened.limbs.assign(x.limbs.begin() + static_cast<std::ptrdiff_t>(words), x.limbs.end());
    static constexpr uint32_t SMALL_POW10[BigInt::kBaseDigits] = {
        1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    BigInt::divmod(shortened, BigInt::from_u64(SMALL_POW10[surplus % BigInt::kBaseDigits]),
                   shortened, low);
    BigInt::divmod(shortened, y, q, r);
    r = BigInt::from_u64(1);
    return surplus;
}

using u128 = unsigned __int128;

// 10^0 .. 10^38, every power of ten below 2^128.
constexpr auto POW10_WIDE = [] {
    std::array<u128, 39> powers{};
    powers[0] = 1;
    for (size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}();

int decimal_width(u128 v) {
    int n = 1;
    while (n < 39 && v >= POW10_WIDE[static_cast<size_t>(n)])
        ++n;
    return n;
}

// The exact quotient x / y of small-form magnitudes when it terminates, as a
// coefficient times 10^-shift; false when it does not terminate or needs more
// than 128 bits. y = 2^t2 5^t5 after the common factor is removed exactly when
// the quotient terminates, and it then needs max(t2, t5) digits after the point.
bool terminating_quotient(uint64_t x, uint64_t y, u128& coefficient, int& shift) {
    uint64_t g = std::gcd(x, y);
    uint64_t rest = y / g;
    int twos = std::countr_zero(rest);
    rest >>= twos;
    int fives = 0;
    while (rest % 5 == 0) {
        rest /= 5;
        ++fives;
    }
    if (rest != 1) return false;
    shift = std::max(twos, fives);
    u128 c = x / g;
    for (int i = twos; i < shift; ++i) {
        if (__builtin_mul_overflow(c, u128{2}, &c)) return false;
    }
    for (int i = fives; i < shift; ++i) {
        if (__builtin_mul_overflow(c, u128{5}, &c)) return false;
    }
    coefficient = c;
    return true;
}

BigInt magnitude_of(u128 v) {
    BigInt b;
    for (; v != 0; v /= BigInt::kBase)
        b.limbs.push_back(static_cast<uint32_t>(v % BigInt::kBase));
    return b;
}

// sign x magnitude x 10^exponent without a detour through digits when the
// magnitude fits the small form.
Number from_wide(int sign, u128 magnitude, long long exponent) {
    if (magnitude <= static_cast<u128>(INT64_MAX) && exponent >= INT32_MIN &&
        exponent <= INT32_MAX) {
        long long v = static_cast<long long>(magnitude);
        return Number::from_small(sign < 0 ? -v : v, static_cast<int>(exponent));
    }
    return Number::make(sign, magnitude_of(magnitude), exponent);
}

// The largest digits a quotient of two small forms is rounded to in 128 bits:
// the quotient before rounding has at most two digits more.
constexpr long long kWideDigits = 36;

}  // namespace

bool Number::divide_small(const Number& a, const Number& b, long long digits, Number& out) {
    if (a.big_sign || b.big_sign) return false;
    uint64_t x = a.small < 0 ? 0 - static_cast<uint64_t>(a.small) : static_cast<uint64_t>(a.small);
    uint64_t y = b.small < 0 ? 0 - static_cast<uint64_t>(b.small) : static_cast<uint64_t>(b.small);
    int sign = (a.small < 0) != (b.small < 0) ? -1 : 1;
    long long exponent = static_cast<long long>(a.exponent) - b.exponent;
    if (x % y == 0) {
        out = from_wide(sign, x / y, exponent);
        return true;
    }
    u128 exact = 0;
    int shift = 0;
    if (terminating_quotient(x, y, exact, shift)) {
        out = from_wide(sign, exact, exponent - shift);
        return true;
    }
    if (digits > kWideDigits) return false;
    // As the general division does: the quotient of x 10^k by y, with k chosen
    // so that it has digits + 1 or digits + 2 digits, cut to the digits kept
    // and rounded half away from zero by the first digit cut.
    long long k = std::max(0LL, digits + decimal_width(y) - decimal_width(x) + 1);
    u128 q = x / y;
    uint64_t r = x % y;
    for (long long left = k; left > 0;) {
        int step = static_cast<int>(std::min(left, 19LL));
        u128 n = r * POW10_WIDE[static_cast<size_t>(step)];
        q = q * POW10_WIDE[static_cast<size_t>(step)] +
            limbs::divide_wide(static_cast<uint64_t>(n >> 64), static_cast<uint64_t>(n), y, r);
        left -= step;
    }
    long long dropped = decimal_width(q) - digits;
    if (dropped > 0) {
        u128 unit = POW10_WIDE[static_cast<size_t>(dropped - 1)];
        bool up = q / unit % 10 >= 5;
        q = q / unit / 10 + (up ? 1 : 0);
        exponent += dropped;
    }
    while (q % 10 == 0) {
        q /= 10;
        ++exponent;
    }
    out = from_wide(sign, q, exponent - k);
    return true;
}

Number Number::add(const Number& a, const Number& b) {
    if (!a.big_sign && !b.big_sign) {
        int32_t c = std::min(a.exponent, b.exponent);
        long long x = 0, y = 0, sum = 0;
        if (scale_ll(a.small, a.distance_to(c), x) && scale_ll(b.small, b.distance_to(c), y) &&
            !__builtin_add_overflow(x, y, &sum) && sum != kMinLL) {
            return from_small(sum, c);
        }
    }
    if (a.is_zero()) return b;
    if (b.is_zero()) return a;
    int32_t c = std::min(a.exponent, b.exponent);
    BigInt scratch_a, scratch_b;
    const BigInt& x = a.aligned_magnitude(c, scratch_a);
    const BigInt& y = b.aligned_magnitude(c, scratch_b);
    int sa = a.sign(), sb = b.sign();
    if (sa == sb) return make(sa, BigInt::add(x, y), c);
    int order = BigInt::compare(x, y);
    if (order == 0) return Number();
    return order > 0 ? make(sa, BigInt::sub(x, y), c) : make(sb, BigInt::sub(y, x), c);
}

Number Number::sub(const Number& a, const Number& b) {
    return add(a, b.negated());
}

Number Number::mul(const Number& a, const Number& b) {
    if (!a.big_sign && !b.big_sign) {
        long long product = 0;
        int32_t e = 0;
        if (!__builtin_mul_overflow(a.small, b.small, &product) && product != kMinLL &&
            !__builtin_add_overflow(a.exponent, b.exponent, &e)) {
            return from_small(product, e);
        }
    }
    int sign = a.sign() * b.sign();
    long long e = static_cast<long long>(a.exponent) + b.exponent;
    // A big magnitude times a one-word factor (the usual step of a running
    // product) skips building a magnitude for the factor.
    if (a.big_sign && !b.big_sign && fits_word(b.small)) {
        return make(sign, BigInt::mul_small(a.big(), word_of(b.small)), e);
    }
    if (b.big_sign && !a.big_sign && fits_word(a.small)) {
        return make(sign, BigInt::mul_small(b.big(), word_of(a.small)), e);
    }
    BigInt scratch_a, scratch_b;
    const BigInt& x = a.aligned_magnitude(a.exponent, scratch_a);
    const BigInt& y = b.aligned_magnitude(b.exponent, scratch_b);
    return make(sign, BigInt::mul(x, y), e);
}

Number Number::divide(const Number& a, const Number& b, int digits) {
    if (a.is_zero() || b.is_zero()) return Number();
    long long d = std::clamp(digits, 1, kMaxDivisionDigits);
    Number small_quotient;
    if (divide_small(a, b, d, small_quotient)) return small_quotient;
    BigInt scratch_a, scratch_b;
    const BigInt& x = a.aligned_magnitude(a.exponent, scratch_a);
    const BigInt& y = b.aligned_magnitude(b.exponent, scratch_b);
    long long k =
        d + static_cast<long long>(y.digit_count()) - static_cast<long long>(x.digit_count()) + 1;
    k = std::max(k, 0LL);
    BigInt q, r;
    // Digits cut from the quotient before its text is built; the remainder
    // then stands for the full quotient's, non-zero or not.
    long long cut = 0;
    long long surplus =
        static_cast<long long>(x.digit_count()) - static_cast<long long>(y.digit_count()) - d - 2;
    if (k == 0 && surplus > 0) {
        cut = long_quotient(x, y, surplus, q, r, k);
    } else {
        // The whole quotient first: when it leaves no remainder the division
        // is exact after one division with remainder, the common case of
        // whole numbers that divide evenly. Otherwise the k further digits
        // continue from that remainder, as much work as dividing x 10^k.
        BigInt::divmod(x, y, q, r);
        if (r.is_zero()) {
            k = 0;
        } else if (k > 0) {
            BigInt tail;
            BigInt::divmod(BigInt::mul_pow10(r, static_cast<uint32_t>(k)), y, tail, r);
            q = BigInt::add(BigInt::mul_pow10(q, static_cast<uint32_t>(k)), tail);
        }
        // A divisor without factors 2 and 5 is its own odd part, which has
        // just been seen not to divide x.
        bool coprime_to_ten = y.limbs[0] % 2 != 0 && y.limbs[0] % 5 != 0;
        if (!r.is_zero() && !coprime_to_ten) {
            // The quotient terminates exactly when the divisor, stripped of
            // its factors 2 and 5, divides the dividend; it then needs
            // max(t2, t5) digits after the dividend's own.
            Factors f = factors_of(y);
            BigInt q2, r2;
            BigInt::divmod(x, f.rest, q2, r2);
            long long m = std::max(f.twos, f.fives);
            if (r2.is_zero() && k < m) {
                BigInt::divmod(BigInt::mul_pow10(x, static_cast<uint32_t>(m)), y, q, r);
                k = m;
            }
        }
    }
    long long h = static_cast<long long>(a.exponent) - k - b.exponent;
    std::string text = q.to_digits();
    long long length = static_cast<long long>(text.size()) + cut;
    if (!r.is_zero() && length > d) {
        bool up = text[d] >= '5';
        h += length - d;
        text.resize(d);
        if (up) increment_digits(text);
    }
    size_t keep = text.size();
    while (keep > 1 && text[keep - 1] == '0')
        --keep;
    h += static_cast<long long>(text.size() - keep);
    text.resize(keep);
    return make(a.sign() * b.sign(), BigInt::from_digits(text), h);
}

Number Number::modulo(const Number& a, const Number& b) {
    if (a.is_zero() || b.is_zero()) return Number();
    int32_t c = std::min(a.exponent, b.exponent);
    if (!a.big_sign && !b.big_sign) {
        long long x = 0, y = 0;
        // Neither scaled coefficient can be -2^63: a scaled one is a multiple
        // of ten and an unscaled one is a small-form coefficient.
        if (scale_ll(a.small, a.distance_to(c), x) && scale_ll(b.small, b.distance_to(c), y)) {
            return from_small(x % y, c);
        }
    }
    // |a| < |b| leaves a itself; answering early spares the alignment of
    // exponents that lie far apart.
    if (compare(a.abs(), b.abs()) < 0) return a;
    BigInt scratch_a, scratch_b, q, r;
    BigInt::divmod(a.aligned_magnitude(c, scratch_a), b.aligned_magnitude(c, scratch_b), q, r);
    return make(a.sign(), std::move(r), c);
}

Number Number::rounded(Rounding mode) const {
    if (exponent >= 0) return *this;
    int s = sign();
    if (!big_sign && exponent >= -18) {
        long long unit = POW10[-exponent];
        long long whole = small / unit, frac = small % unit;
        if (frac == 0) return from_small(whole, 0);
        long long magnitude = whole < 0 ? -whole : whole;
        long long frac_magnitude = frac < 0 ? -frac : frac;
        bool up = mode == Rounding::Round ? frac_magnitude >= unit - frac_magnitude
                                          : (mode == Rounding::Ceil) == (s > 0);
        return from_small(s * (magnitude + (up ? 1 : 0)), 0);
    }
    std::string digits;
    long long exp = 0;
    normalized(digits, exp);
    if (exp >= 0) return *this;
    long long f = -exp, n = static_cast<long long>(digits.size());
    std::string whole = f < n ? digits.substr(0, n - f) : "0";
    bool up = false;
    if (mode == Rounding::Round) {
        up = f <= n && digits[n - f] >= '5';
    } else {
        // The normalized digits end in a non-zero digit, so the fraction is never zero here.
        up = (mode == Rounding::Ceil) == (s > 0);
    }
    if (up) increment_digits(whole);
    return make(s, BigInt::from_digits(whole), 0);
}

}  // namespace corvantis
