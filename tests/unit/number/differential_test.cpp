// Generated operands checked against independent answers: a file of cases
// computed with exact fractions, the plain reference algorithms for the fast
// BigInt multiplication and division, and algebraic round trips.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "number/number.h"
#include "tests/unit/number/reference.h"

namespace corvantis {
namespace {

constexpr int kMaxReported = 10;

// x with m * x = 1 modulo mod, for m coprime to mod.
uint64_t modular_inverse(uint64_t m, uint64_t mod) {
    long long r0 = static_cast<long long>(mod), r1 = static_cast<long long>(m % mod);
    long long t0 = 0, t1 = 1;
    while (r1 != 0) {
        long long q = r0 / r1;
        std::tie(r0, r1) = std::make_pair(r1, r0 - q * r1);
        std::tie(t0, t1) = std::make_pair(t1, t0 - q * t1);
    }
    return static_cast<uint64_t>(t0 < 0 ? t0 + static_cast<long long>(mod) : t0);
}

TEST(NumberDifferential, AgreesWithFractionOracle) {
    std::ifstream in(std::string(CORVANTIS_TEST_DATA) + "/number/oracle_cases.txt");
    ASSERT_TRUE(in) << "missing oracle cases";
    std::string line;
    int line_no = 0, cases = 0, failures = 0;
    while (std::getline(in, line)) {
        ++line_no;
        std::istringstream fields(line);
        std::string a_text, b_text, order, sum, product, quotient, remainder, floor, ceil, round,
            a_shown, b_shown;
        int digits = 0;
        fields >> a_text >> b_text >> digits >> order >> sum >> product >> quotient >> remainder >>
            floor >> ceil >> round >> a_shown >> b_shown;
        ASSERT_TRUE(fields) << "malformed case at line " << line_no;
        Number a, b;
        ASSERT_TRUE(Number::parse(a_text, a) && Number::parse(b_text, b)) << "line " << line_no;
        const std::pair<const char*, std::pair<std::string, std::string>> checks[] = {
            {"compare", {std::to_string(Number::compare(a, b)), order}},
            {"add", {Number::add(a, b).to_string(), sum}},
            {"mul", {Number::mul(a, b).to_string(), product}},
            {"divide", {Number::divide(a, b, digits).to_string(), quotient}},
            {"modulo", {Number::modulo(a, b).to_string(), remainder}},
            {"floor", {a.floor().to_string(), floor}},
            {"ceil", {a.ceil().to_string(), ceil}},
            {"round", {a.round().to_string(), round}},
            {"to_string a", {a.to_string(), a_shown}},
            {"to_string b", {b.to_string(), b_shown}},
        };
        for (const auto& [what, got_want] : checks) {
            if (got_want.first == got_want.second) continue;
            if (++failures <= kMaxReported) {
                ADD_FAILURE() << what << " at line " << line_no << " (" << a_text << ", " << b_text
                              << ", digits " << digits << "): got " << got_want.first << ", want "
                              << got_want.second;
            }
        }
        ++cases;
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GE(cases, 1000);
}

// Operand generator: small values, values next to 2^63, long coefficients and
// runs of nines and zeros, with exponents near and far, both signs.
class Operands {
  public:
    explicit Operands(uint32_t seed) : rng_(seed) {}

    std::string digits(size_t n) {
        std::string s(n, '0');
        s[0] = static_cast<char>('1' + rng_() % 9);
        for (size_t i = 1; i < n; ++i)
            s[i] = static_cast<char>('0' + rng_() % 10);
        return s;
    }

    // Magnitudes whose base-10^9 words are mostly 0 or 999999999 stress the
    // carries and the quotient estimates of long division.
    BigInt magnitude(size_t words) {
        BigInt b;
        int style = static_cast<int>(rng_() % 4);
        for (size_t i = 0; i < words; ++i) {
            uint32_t w = static_cast<uint32_t>(rng_() % BigInt::kBase);
            if (style == 1) w = rng_() % 3 == 0 ? w : 999999999u;
            if (style == 2) w = rng_() % 3 == 0 ? w : 0u;
            if (style == 3 && i + 1 == words) w = 1 + rng_() % 3;
            b.limbs.push_back(w);
        }
        if (b.limbs.back() == 0) b.limbs.back() = 1 + rng_() % 999999999u;
        return b;
    }

    size_t below(size_t n) { return rng_() % n; }

    Number number() {
        int sign = rng_() % 2 ? -1 : 1;
        switch (rng_() % 5) {
            case 0:
                return Number::from_small(sign * static_cast<long long>(rng_() % 100000),
                                          static_cast<int>(rng_() % 13) - 6);
            case 1: {
                long long near = 9223372036854775807LL - static_cast<long long>(rng_() % 4);
                return Number::add(
                    Number::from_small(sign * near, 0),
                    Number::from_small(sign * static_cast<long long>(rng_() % 4), 0));
            }
            case 2:
                return Number::make(sign, BigInt::from_digits(digits(30 + rng_() % 271)),
                                    static_cast<int>(rng_() % 121) - 60);
            case 3:
                return Number::make(sign, magnitude(1 + rng_() % 20),
                                    static_cast<int>(rng_() % 801) - 400);
            default:
                return Number::make(sign, BigInt::from_digits(digits(1 + rng_() % 25)),
                                    static_cast<int>(rng_() % 61) - 30);
        }
    }

  private:
    std::mt19937_64 rng_;
};

TEST(NumberDifferential, RoundTripsHold) {
    Operands gen(7);
    for (int i = 0; i < 3000; ++i) {
        Number a = gen.number(), b = gen.number();
        Number back = Number::sub(Number::add(a, b), b);
        ASSERT_EQ(Number::compare(back, a), 0) << a.to_string() << " + " << b.to_string();
        ASSERT_EQ(back.to_string(), a.to_string());

        Number parsed;
        ASSERT_TRUE(Number::parse(a.to_string(), parsed)) << a.to_string();
        ASSERT_EQ(Number::compare(parsed, a), 0) << a.to_string();
        ASSERT_EQ(parsed.to_string(), a.to_string());

        // Truncated division identity: a = b * trunc(a / b) + a % b.
        if (b.sign() != 0 && a.sign() != 0) {
            Number r = Number::modulo(a, b);
            ASSERT_LT(Number::compare(r.abs(), b.abs()), 0)
                << a.to_string() << " % " << b.to_string();
            ASSERT_TRUE(r.sign() == 0 || r.sign() == a.sign());
            // The quotient is a whole number, so it is exact even at one digit.
            Number q = Number::divide(Number::sub(a, r), b, 1);
            ASSERT_TRUE(q.is_integer()) << a.to_string() << " % " << b.to_string();
            ASSERT_EQ(Number::compare(Number::add(Number::mul(q, b), r), a), 0);
        }
    }
}

TEST(BigIntDifferential, FastMultiplyMatchesSchoolbook) {
    Operands gen(11);
    // Each side of the Karatsuba and transform thresholds, lopsided pairs, and
    // lengths just above and below a power-of-two transform length.
    const size_t sizes[][2] = {{1, 1},       {2, 3},      {47, 47},   {48, 48},    {49, 97},
                               {100, 100},   {150, 61},   {255, 255}, {256, 256},  {257, 300},
                               {400, 17},    {97, 500},   {513, 257}, {256, 2000}, {1000, 999},
                               {1023, 1025}, {1500, 1400}};
    for (const auto& size : sizes) {
        for (int rep = 0; rep < 3; ++rep) {
            BigInt a = gen.magnitude(size[0]), b = gen.magnitude(size[1]);
            ASSERT_EQ(BigInt::mul(a, b), reference::mul(a, b)) << size[0] << "x" << size[1];
        }
    }
    // Squares go their own way at every level; the copy makes the same
    // product take the two-operand path.
    for (size_t n : {2, 47, 63, 64, 65, 200, 255, 256, 257, 700, 1300}) {
        BigInt a = gen.magnitude(n), copy = a;
        BigInt square = BigInt::mul(a, a);
        ASSERT_EQ(square, reference::mul(a, copy)) << n;
        ASSERT_EQ(square, BigInt::mul(a, copy)) << n;
    }
    for (int i = 0; i < 300; ++i) {
        BigInt a = gen.magnitude(1 + gen.below(140)), b = gen.magnitude(1 + gen.below(140));
        ASSERT_EQ(BigInt::mul(a, b), reference::mul(a, b));
    }
}

// B^n - 1: every word 999999999, so every transform term is as large as it
// can be and every carry runs the whole length.
BigInt all_nines(size_t words) {
    BigInt x;
    x.limbs.assign(words, BigInt::kBase - 1);
    return x;
}

BigInt power_of_base(size_t words) {
    BigInt x;
    x.limbs.assign(words, 0);
    x.limbs.push_back(1);
    return x;
}

uint64_t remainder_of(const BigInt& a, uint32_t m) {
    BigInt q, r;
    BigInt::divmod(a, BigInt::from_u64(m), q, r);
    return static_cast<uint64_t>(r.to_ll());
}

TEST(BigIntDifferential, LongProductsHoldAtTheirLimits) {
    // (B^n - 1)(B^m - 1) = B^(n+m) - B^n - B^m + 1, from 10^4 to 10^6 digits.
    const size_t pairs[][2] = {
        {1112, 1112}, {1112, 1111}, {11112, 11111}, {30000, 257}, {111112, 111112}};
    for (const auto& pair : pairs) {
        size_t n = pair[0], m = pair[1];
        BigInt want = BigInt::sub(BigInt::add(power_of_base(n + m), BigInt::from_u64(1)),
                                  BigInt::add(power_of_base(n), power_of_base(m)));
        BigInt a = all_nines(n);
        ASSERT_EQ(n == m ? BigInt::mul(a, a) : BigInt::mul(a, all_nines(m)), want) << n << "x" << m;
    }
    // Random long operands against residues modulo word primes, which come from
    // short division alone.
    Operands gen(23);
    const uint32_t primes[] = {999999937, 4294967291u, 65521};
    const size_t sizes[][2] = {{2000, 1900}, {12000, 11000}, {40000, 3000}, {60000, 60000}};
    for (const auto& size : sizes) {
        BigInt a = gen.magnitude(size[0]), b = gen.magnitude(size[1]);
        BigInt product = BigInt::mul(a, b), square = BigInt::mul(a, a);
        for (uint32_t p : primes) {
            uint64_t ra = remainder_of(a, p), rb = remainder_of(b, p);
            ASSERT_EQ(remainder_of(product, p), ra * rb % p) << size[0] << "x" << size[1];
            ASSERT_EQ(remainder_of(square, p), ra * ra % p) << size[0];
        }
    }
}

TEST(BigIntDifferential, MultiplyByWordMatchesSchoolbook) {
    Operands gen(17);
    // Factors on both sides of the limit of the four-lane path, and words whose
    // sums land on 10^9 so that carries ripple.
    const uint32_t factors[] = {1,       2,        7,         999,        1000,       2097151,
                                2097152, 99999999, 999999999, 1000000000, 4294967295u};
    for (uint32_t m : factors) {
        for (int rep = 0; rep < 30; ++rep) {
            BigInt a = gen.magnitude(1 + gen.below(rep < 10 ? 12 : 200));
            BigInt word = BigInt::from_u64(m);
            ASSERT_EQ(BigInt::mul_small(a, m), reference::mul(a, word)) << m;
        }
    }
    // Words solved so that lo_i + hi_(i-1) is exactly 10^9 - 1 after a word
    // that carried: the carry then ripples through every following word.
    for (int i = 0; i < 200; ++i) {
        uint64_t m = 3 + 2 * gen.below(1048574);
        if (m % 5 == 0) m += 2;
        uint64_t inverse = modular_inverse(m, BigInt::kBase);
        BigInt a;
        a.limbs.push_back(999999999);
        a.limbs.push_back(static_cast<uint32_t>((BigInt::kBase - 1) * inverse % BigInt::kBase));
        for (size_t k = 0; k < 16 + gen.below(40); ++k) {
            uint64_t hi = uint64_t{a.limbs.back()} * m / BigInt::kBase;
            uint64_t want = BigInt::kBase - 1 - hi;
            a.limbs.push_back(static_cast<uint32_t>(want * inverse % BigInt::kBase));
        }
        a.limbs.push_back(1);
        ASSERT_EQ(BigInt::mul_small(a, static_cast<uint32_t>(m)),
                  reference::mul(a, BigInt::from_u64(m)))
            << m;
    }
}

TEST(BigIntDifferential, LongDivisionMatchesRepeatedSubtraction) {
    Operands gen(13);
    for (int i = 0; i < 400; ++i) {
        BigInt b = gen.magnitude(1 + gen.below(i < 300 ? 6 : 40));
        BigInt a = BigInt::add(BigInt::mul(b, gen.magnitude(1 + gen.below(12))),
                               gen.magnitude(1 + gen.below(b.limbs.size())));
        BigInt q, r, rq, rr;
        BigInt::divmod(a, b, q, r);
        reference::divmod(a, b, rq, rr);
        ASSERT_EQ(q, rq) << a.to_digits() << " / " << b.to_digits();
        ASSERT_EQ(r, rr) << a.to_digits() << " % " << b.to_digits();
    }
    // One-word divisors at the edges of the multiply-and-shift division.
    const uint32_t words[] = {1, 2, 3, 7, 10, 536870912, 536870913, 999999999};
    for (uint32_t d : words) {
        for (int rep = 0; rep < 5; ++rep) {
            BigInt a = gen.magnitude(1 + gen.below(30)), b = BigInt::from_u64(d);
            BigInt q, r, rq, rr;
            BigInt::divmod(a, b, q, r);
            reference::divmod(a, b, rq, rr);
            ASSERT_EQ(q, rq) << a.to_digits() << " / " << d;
            ASSERT_EQ(r, rr) << a.to_digits() << " % " << d;
        }
    }
    // Divisors and quotients on both sides of the reciprocal's threshold,
    // including exact multiples and one less, compared with repeated subtraction.
    // Short divisors count as long when the quotient is many divisors long.
    const size_t crossings[][2] = {
        // divisor words, quotient words
        {39, 40}, {40, 40}, {41, 41}, {40, 4}, {40, 5}, {7, 100}, {8, 31}, {8, 32}, {20, 80}};
    for (const auto& crossing : crossings) {
        size_t n = crossing[0], qlen = crossing[1];
        BigInt b = gen.magnitude(n);
        BigInt m = BigInt::mul(b, gen.magnitude(qlen));
        for (const BigInt& a : {m, BigInt::sub(m, BigInt::from_u64(1))}) {
            BigInt q, r, rq, rr;
            BigInt::divmod(a, b, q, r);
            reference::divmod(a, b, rq, rr);
            ASSERT_EQ(q, rq) << n << " " << qlen;
            ASSERT_EQ(r, rr) << n << " " << qlen;
        }
    }
    // Larger operands: check q * b + r = a with r < b, the multiplication
    // having been checked against schoolbook above.
    for (int i = 0; i < 60; ++i) {
        BigInt b = gen.magnitude(2 + gen.below(600));
        BigInt a = gen.magnitude(b.limbs.size() + gen.below(1200));
        BigInt q, r;
        BigInt::divmod(a, b, q, r);
        ASSERT_LT(BigInt::compare(r, b), 0);
        ASSERT_EQ(BigInt::add(BigInt::mul(q, b), r), a);
    }
}

// Long divisions by the reciprocal: short quotients of long divisors (the
// shape of a 10000-digit quotient), balanced ones, quotients many divisors
// long, and divisors whose top word makes the scaling large or nothing.
TEST(BigIntDifferential, ReciprocalDivisionIsExact) {
    Operands gen(29);
    const size_t shapes[][2] = {// divisor words, quotient words
                                {150, 150},     {151, 149},     {300, 4},      {300, 5},
                                {400, 200},     {400, 397},     {400, 398},    {400, 1300},
                                {1000, 1000},   {2000, 700},    {5000, 1112},  {700, 3000},
                                {12000, 11112}, {111112, 1113}, {22223, 22223}};
    const uint32_t top_words[] = {1, 499999999, 500000000, 999999999};
    size_t shape_no = 0;
    for (const auto& shape : shapes) {
        BigInt b = gen.magnitude(shape[0]);
        b.limbs.back() = top_words[shape_no++ % 4];
        BigInt m = BigInt::mul(b, gen.magnitude(shape[1]));
        BigInt r0 = BigInt::sub(b, BigInt::from_u64(1));
        // Exact multiples, one short of them, and the largest remainder.
        for (const BigInt& a : {m, BigInt::sub(m, BigInt::from_u64(1)), BigInt::add(m, r0)}) {
            BigInt q, r;
            BigInt::divmod(a, b, q, r);
            ASSERT_LT(BigInt::compare(r, b), 0) << shape[0] << "/" << shape[1];
            ASSERT_EQ(BigInt::add(BigInt::mul(q, b), r), a) << shape[0] << "/" << shape[1];
        }
    }
    // Every word at its largest: B^2n - 1 = (B^n - 1)(B^n + 1).
    BigInt q, r;
    BigInt::divmod(all_nines(2 * 3000), all_nines(3000), q, r);
    EXPECT_EQ(q, BigInt::add(power_of_base(3000), BigInt::from_u64(1)));
    EXPECT_TRUE(r.is_zero());
}

BigInt word_power(uint32_t d, int k) {
    BigInt x = BigInt::from_u64(1);
    for (int i = 0; i < k; ++i)
        x = BigInt::mul_small(x, d);
    return x;
}

// A divisor of the form 2^i 5^j r terminates exactly when r divides the
// dividend; long runs of the factors 2 and 5 must still be counted exactly.
TEST(NumberDifferential, TerminatingQuotientsOfLongPowers) {
    // dividend / (three 2^twos 5^fives) at the given digits, expected as
    // (dividend / three) 2^mantissa_twos 5^mantissa_fives / 10^exponent.
    struct Case {
        int dividend, three, twos, fives, digits;
        int mantissa_twos, mantissa_fives, exponent;
    };
    const Case cases[] = {
        {1, 1, 3000, 0, 5, 0, 3000, 3000},  // 1 / 2^3000 = 5^3000 / 10^3000
        {7, 1, 100, 200, 3, 100, 0, 200},   // 7 / (2^100 5^200) = 7 2^100 / 10^200
        {3, 3, 100, 0, 1, 0, 100, 100},     // 3 / (3 2^100) = 5^100 / 10^100
        {1, 1, 0, 1500, 2, 1500, 0, 1500},  // 1 / 5^1500 = 2^1500 / 10^1500
        {1, 1, 9, 9, 1, 0, 0, 9},           // 1 / 10^9
    };
    for (const Case& c : cases) {
        BigInt divisor = BigInt::mul(BigInt::mul(word_power(2, c.twos), word_power(5, c.fives)),
                                     BigInt::from_u64(static_cast<uint64_t>(c.three)));
        Number got = Number::divide(Number(c.dividend), Number::make(1, divisor, 0), c.digits);
        BigInt mantissa =
            BigInt::mul(word_power(2, c.mantissa_twos), word_power(5, c.mantissa_fives));
        mantissa = BigInt::mul_small(mantissa, static_cast<uint32_t>(c.dividend / c.three));
        Number want = Number::make(1, mantissa, -c.exponent);
        EXPECT_EQ(Number::compare(got, want), 0) << c.twos << " " << c.fives;
        EXPECT_EQ(got.to_string(), want.to_string());
    }
    // Not terminating: a factor 3 the dividend lacks keeps the digit count.
    Number third =
        Number::divide(Number(1), Number::make(1, BigInt::mul_small(word_power(2, 200), 3), 0), 20);
    EXPECT_EQ(third.to_string(), "2.0743384259537139024e-61");
}

// Division of integers word for word as the plain algorithm states it: the
// full quotient of x 10^k by y, factors 2 and 5 stripped one at a time, the
// quotient's text cut to the digits kept.
Number plain_divide(const BigInt& x, const BigInt& y, long long d) {
    long long k = std::max(0LL, d + static_cast<long long>(y.digit_count()) -
                                    static_cast<long long>(x.digit_count()) + 1);
    BigInt q, r;
    BigInt::divmod(BigInt::mul_pow10(x, static_cast<uint32_t>(k)), y, q, r);
    if (!r.is_zero()) {
        BigInt rest = y, sq, sr;
        long long count[2] = {0, 0};
        const uint32_t primes[2] = {2, 5};
        for (int i = 0; i < 2; ++i) {
            for (;;) {
                BigInt::divmod(rest, BigInt::from_u64(primes[i]), sq, sr);
                if (!sr.is_zero()) break;
                rest = sq;
                ++count[i];
            }
        }
        BigInt::divmod(x, rest, sq, sr);
        long long m = std::max(count[0], count[1]);
        if (sr.is_zero() && k < m) {
            BigInt::divmod(BigInt::mul_pow10(x, static_cast<uint32_t>(m)), y, q, r);
            k = m;
        }
    }
    std::string text = q.to_digits();
    long long h = -k;
    if (!r.is_zero() && static_cast<long long>(text.size()) > d) {
        bool up = text[d] >= '5';
        h += static_cast<long long>(text.size()) - d;
        text.resize(d);
        if (up) {
            BigInt bumped = BigInt::add(BigInt::from_digits(text), BigInt::from_u64(1));
            text = bumped.to_digits();
        }
    }
    return Number::make(1, BigInt::from_digits(text), h);
}

// Quotients of two small-form numbers, worked out in machine words, against
// the plain algorithm on their coefficients: whole quotients, terminating
// ones (divisors built from 2s and 5s), and rounded ones at digit counts on
// both sides of what 64 and 128 bits hold.
TEST(NumberDifferential, SmallQuotientsMatchThePlainAlgorithm) {
    std::mt19937_64 rng(41);
    auto coefficient = [&rng]() -> uint64_t {
        switch (rng() % 5) {
            case 0:
                return 1 + rng() % 1000;
            case 1:
                return 9223372036854775807ULL - rng() % 1000;
            case 2: {
                // 2^i 5^j times a small factor, so that quotients terminate.
                uint64_t v = 1 + rng() % 9;
                for (uint64_t i = rng() % 60; i > 0 && v < (1ULL << 60); --i)
                    v *= rng() % 2 ? 2 : 5;
                return v;
            }
            case 3:
                return 1 + rng() % 1000000000000ULL;
            default:
                return 1 + (rng() >> 1);
        }
    };
    const long long digit_counts[] = {1, 2, 5, 17, 18, 19, 20, 34, 35, 36, 37, 50};
    for (int i = 0; i < 20000; ++i) {
        uint64_t x = coefficient(), y = coefficient();
        if (i % 7 == 0) x = y * (1 + rng() % 1000) / (1 + rng() % 3);
        int ea = static_cast<int>(rng() % 41) - 20, eb = static_cast<int>(rng() % 41) - 20;
        int sign = rng() % 2 ? -1 : 1, bsign = rng() % 2 ? -1 : 1;
        long long d = digit_counts[rng() % std::size(digit_counts)];
        Number a = Number::make(sign, BigInt::from_u64(x), ea);
        Number b = Number::make(bsign, BigInt::from_u64(y), eb);
        Number got = Number::divide(a, b, static_cast<int>(d));
        Number want = Number::mul(plain_divide(BigInt::from_u64(x), BigInt::from_u64(y), d),
                                  Number::from_small(sign * bsign, ea - eb));
        ASSERT_EQ(got.to_string(), want.to_string())
            << a.to_string() << " / " << b.to_string() << " at " << d;
        ASSERT_EQ(Number::compare(got, want), 0);
    }
}

// Quotients far longer than the digits kept: the fast path reads only their
// leading digits, and must still find every quotient that terminates.
TEST(NumberDifferential, LongQuotientsMatchThePlainAlgorithm) {
    Operands gen(31);
    for (int i = 0; i < 24; ++i) {
        BigInt y = gen.magnitude(1 + gen.below(i < 12 ? 3 : 300));
        if (i % 4 == 1) y = BigInt::mul(y, word_power(2, 40));
        if (i % 4 == 2) y = BigInt::mul(y, word_power(5, 3));
        BigInt x = gen.magnitude(y.limbs.size() + 40 + gen.below(400));
        // Multiples of y, of y's part coprime to 10, and neither.
        if (i % 3 == 1) x = BigInt::mul(y, x);
        if (i % 3 == 2) x = BigInt::mul(BigInt::mul(y, BigInt::from_u64(3)), x);
        if (i % 6 == 5) x = BigInt::mul_small(BigInt::mul(y, x), 7);
        long long d = i % 2 == 0 ? 34 : 1 + static_cast<long long>(gen.below(300));
        Number got =
            Number::divide(Number::make(1, x, 0), Number::make(1, y, 0), static_cast<int>(d));
        Number want = plain_divide(x, y, d);
        ASSERT_EQ(got.to_string(), want.to_string()) << i;
    }
    // A quotient that terminates only after more digits than the dividend:
    // the odd part divides, the factors 2 of the divisor do not.
    BigInt part = BigInt::mul_small(gen.magnitude(5), 3);
    BigInt y = BigInt::mul(part, word_power(2, 3000));
    BigInt x = BigInt::mul(
        part, BigInt::add(BigInt::mul_small(gen.magnitude(600), 2), BigInt::from_u64(1)));
    Number got = Number::divide(Number::make(1, x, 0), Number::make(1, y, 0), 34);
    EXPECT_EQ(got.to_string(), plain_divide(x, y, 34).to_string());
}

}  // namespace
}  // namespace corvantis
