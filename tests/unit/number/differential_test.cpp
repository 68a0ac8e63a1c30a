// Generated operands checked against independent answers: a file of cases
// computed with exact fractions, the plain reference algorithms for the fast
// BigInt multiplication and division, and algebraic round trips.

#include <gtest/gtest.h>

#include <fstream>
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
    const size_t sizes[][2] = {{1, 1},    {2, 3},     {47, 47},   {48, 48},
                               {49, 97},  {100, 100}, {150, 61},  {300, 299},
                               {400, 17}, {97, 500},  {513, 257}, {1000, 999}};
    for (const auto& size : sizes) {
        for (int rep = 0; rep < 4; ++rep) {
            BigInt a = gen.magnitude(size[0]), b = gen.magnitude(size[1]);
            ASSERT_EQ(BigInt::mul(a, b), reference::mul(a, b)) << size[0] << "x" << size[1];
        }
    }
    for (int i = 0; i < 300; ++i) {
        BigInt a = gen.magnitude(1 + gen.below(140)), b = gen.magnitude(1 + gen.below(140));
        ASSERT_EQ(BigInt::mul(a, b), reference::mul(a, b));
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

}  // namespace
}  // namespace corvantis
