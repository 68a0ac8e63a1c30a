/*
 * Checks an unsigned big integer whose limbs hold nine decimal digits each, lowest first. Zero has
 * no limbs, and a result may not keep zero limbs at the top. Results are compared as decimal text,
 * and as limbs where a carry or the trimming matters. Random numbers are drawn through a word
 * source, which the tests replace with a fixed list to follow every draw, or with a seeded
 * generator to check the range.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "number/bigint.h"

namespace corvantis {
namespace {

BigInt big(const std::string& digits) {
    return BigInt::from_digits(digits);
}

TEST(BigIntText, DigitsRoundTripAndCount) {
    struct Case {
        std::string in, out;
        std::vector<uint32_t> limbs;
        size_t digits;
    };
    // Leading zeros disappear, and zero counts as one digit although it has no limbs. The last row
    // is 456 + 0 * 10^9 + 123 * 10^18; its digit count is two full limbs plus three digits, 21.
    const Case cases[] = {
        {"", "0", {}, 1},
        {"000", "0", {}, 1},
        {"7", "7", {7}, 1},
        {"000123", "123", {123}, 3},
        {"999999999", "999999999", {999999999}, 9},
        {"1000000000", "1000000000", {0, 1}, 10},
        {"1000000001", "1000000001", {1, 1}, 10},
        {"123000000000000000456", "123000000000000000456", {456, 0, 123}, 21},
    };
    for (const Case& c : cases) {
        BigInt b = big(c.in);
        EXPECT_EQ(b.limbs, c.limbs) << c.in;
        EXPECT_EQ(b.to_digits(), c.out) << c.in;
        EXPECT_EQ(b.digit_count(), c.digits) << c.in;
    }
    EXPECT_EQ(BigInt::from_u64(0).limbs, std::vector<uint32_t>{});
    EXPECT_EQ(BigInt::from_u64(18446744073709551615u).to_digits(), "18446744073709551615");
}

TEST(BigIntText, FitsSigned64) {
    struct Case {
        std::string digits;
        bool fits;
    };
    // The number of limbs does not decide this, because the largest fitting value and the first
    // one too large both have three. 2^64 is listed because it would wrap to 0 in 64-bit
    // arithmetic and seem to fit. The last two rows are the largest value of three limbs and the
    // smallest of four.
    const Case cases[] = {
        {"0", true},
        {"9223372036854775807", true},
        {"9223372036854775808", false},
        {"18446744073709551615", false},
        {"18446744073709551616", false},
        {"999999999999999999999999999", false},
        {"1000000000000000000000000000", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(big(c.digits).fits_ll(), c.fits) << c.digits;
    EXPECT_EQ(big("9223372036854775807").to_ll(), 9223372036854775807LL);
    EXPECT_EQ(big("0").to_ll(), 0);
}

TEST(BigIntArith, CarriesAndBorrowsAcrossWords) {
    BigInt sum = BigInt::add(big("999999999"), big("1"));
    EXPECT_EQ(sum.limbs, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(BigInt::sub(sum, big("1")).limbs, std::vector<uint32_t>{999999999});
    // Equal operands must leave no limbs at all, not a single zero limb, or is_zero and the limb
    // comparisons would disagree.
    EXPECT_TRUE(BigInt::sub(big("5"), big("5")).is_zero());
    EXPECT_TRUE(BigInt::add(BigInt{}, BigInt{}).is_zero());
    // The carry runs through three full limbs and adds a fourth; the subtraction below borrows all
    // the way back and has to drop it.
    EXPECT_EQ(BigInt::add(big("999999999999999999999999999"), big("1")).to_digits(),
              "1000000000000000000000000000");
    EXPECT_EQ(BigInt::sub(big("1000000000000000000000000000"), big("1")).to_digits(),
              "999999999999999999999999999");
    // The first number has more limbs although its lowest limb is smaller, so the length must
    // count before the contents. The next pair differs just in the lowest limb.
    EXPECT_EQ(BigInt::compare(big("1000000000"), big("999999999")), 1);
    EXPECT_EQ(BigInt::compare(big("123456789123"), big("123456789124")), -1);
    EXPECT_EQ(BigInt::compare(big("42"), big("0042")), 0);
}

TEST(BigIntArith, MultiplyByWordAndPowerOfTen) {
    EXPECT_TRUE(BigInt::mul_small(big("123"), 0).is_zero());
    EXPECT_TRUE(BigInt::mul_small(BigInt{}, 7).is_zero());
    // The factor is any 32-bit word and may exceed a limb. The last carry here is 4294967294,
    // which is itself too large for one limb and must be split into 294967294 and 4.
    EXPECT_EQ(BigInt::mul_small(big("999999999999999999"), 4294967295u).to_digits(),
              "4294967294999999995705032705");
    BigInt a = big("123456789");
    // Nine powers of ten are exactly one limb, so the digits just move up. With ten, the remaining
    // factor of 10 gives 1234567890, which is stored as 234567890 with 1 carried.
    EXPECT_EQ(BigInt::mul_pow10(a, 9).limbs, (std::vector<uint32_t>{0, 123456789}));
    EXPECT_EQ(BigInt::mul_pow10(a, 10).limbs, (std::vector<uint32_t>{0, 234567890, 1}));
    EXPECT_EQ(BigInt::mul_pow10(a, 0), a);
    EXPECT_TRUE(BigInt::mul_pow10(BigInt{}, 25).is_zero());
}

TEST(BigIntArith, MultiplyExamples) {
    EXPECT_TRUE(BigInt::mul(big("0"), big("123")).is_zero());
    EXPECT_EQ(BigInt::mul(big("999999999999999999"), big("999999999999999999")).to_digits(),
              "999999999999999998000000000000000001");
    // 10^450 - 1 squared crosses the split threshold and carries through every word.
    std::string nines(450, '9');
    // The pattern is (10^n - 1)^2 = 10^2n - 2 * 10^n + 1; for n = 2 that is 99 * 99 = 9801. The
    // 450 nines fill 50 limbs in each factor.
    std::string expect = std::string(449, '9') + "8" + std::string(449, '0') + "1";
    EXPECT_EQ(BigInt::mul(big(nines), big(nines)).to_digits(), expect);
}

TEST(BigIntDivide, Examples) {
    struct Case {
        std::string a, b, q, r;
    };
    // Every row satisfies a = q * b + r with r below b, except division by zero, which gives
    // quotient 0 and returns a as the remainder.
    const Case cases[] = {
        {"7", "0", "0", "7"},
        {"3", "7", "0", "3"},
        {"0", "7", "0", "0"},
        {"100000000000000000000", "7", "14285714285714285714", "2"},
        {"123456789012345678901234567890", "1000000000", "123456789012345678901", "234567890"},
        {"123456789012345678901234567890", "123456789012345678901234567890", "1", "0"},
        {"1000000000000000000000000000000000000", "999999999999999999", "1000000000000000001", "1"},
        // Divisor words at the scaling limits: top word 1 and top word 999999999.
        {"999999999999999999999999999999999999", "1000000000", "999999999999999999999999999",
         "999999999"},
        {"340282366920938463463374607431768211456", "18446744073709551616", "18446744073709551616",
         "0"},
        // Quotient words whose first estimate survives the two-word test and is
        // one too large: the divisor is added back.
        {"520601108939616365246680190620180016", "572136254611178002999999999", "909925047",
         "572136254141539050530105063"},
        {"67596839689421866037474864746436475", "533880218273878287999999999", "126614242",
         "533880218202097168873050717"},
        {"730823675845661321710307435880766386", "761916048030437866999999999", "959191865",
         "761916047295955481839958251"},
    };
    for (const Case& c : cases) {
        // The outputs start with a value that no row expects, so a path that forgot to write one
        // of them would show.
        BigInt q = big("99"), r = big("99");
        BigInt::divmod(big(c.a), big(c.b), q, r);
        EXPECT_EQ(q.to_digits(), c.q) << c.a << " / " << c.b;
        EXPECT_EQ(r.to_digits(), c.r) << c.a << " % " << c.b;
    }
}

TEST(BigIntDivide, OutputsMayAliasOperands) {
    BigInt a = big("100000000000000000000"), b = big("7");
    // The quotient overwrites the dividend and the remainder the divisor, so divmod must be done
    // reading both before it stores a result.
    BigInt::divmod(a, b, a, b);
    EXPECT_EQ(a.to_digits(), "14285714285714285714");
    EXPECT_EQ(b.to_digits(), "2");
}

// Replays a fixed list of words and counts how many were taken.
class ScriptedBits : public Bits32 {
  public:
    explicit ScriptedBits(std::vector<uint32_t> words) : words_(std::move(words)) {}
    // at() throws once the list is used up, so a draw too many fails the test instead of reading
    // past the end.
    uint32_t next() override { return words_.at(taken_++); }
    size_t taken() const { return taken_; }

  private:
    std::vector<uint32_t> words_;
    size_t taken_ = 0;
};

TEST(BigIntRandom, DrawOrderAndRejections) {
    struct Case {
        std::string bound;
        std::vector<uint32_t> words;
        std::string result;
        size_t taken;
    };
    // In the fourth row 5 is refused, 1294967297 gives the low word 294967297 and 3 gives top word
    // 1. That candidate is too large, so both words are drawn again: 4000000004 gives 4 and 2
    // gives 0, five words in all. In the last row the candidate 1000000000 is already below the
    // bound.
    const Case cases[] = {
        {"0", {}, "0", 0},
        // Top word drawn from {0, 1}; a 1 is rejected whole until an even word comes.
        {"1", {1, 1, 3, 2}, "0", 4},
        // Top word over {0, 1, 2}: 2^32 mod 3 = 1, so a drawn 0 is refused; 5 gives
        // 2, which is not below the bound and is redrawn; 4 gives 1.
        {"2", {0, 5, 4}, "1", 3},
        // Low word first (words below 294967296 are refused), then the top word;
        // a candidate not below the bound is redrawn from the low word again.
        {"1000000005", {5, 1294967297, 3, 4000000004u, 2}, "4", 5},
        {"1000000005", {1000000000, 1}, "1000000000", 2},
    };
    for (const Case& c : cases) {
        ScriptedBits bits(c.words);
        EXPECT_EQ(BigInt::random_below(big(c.bound), bits).to_digits(), c.result) << c.bound;
        // The count is checked as well, since a wrong draw order or a missing refusal can still
        // end in the right number.
        EXPECT_EQ(bits.taken(), c.taken) << c.bound;
    }
}

class MersenneBits : public Bits32 {
  public:
    uint32_t next() override { return static_cast<uint32_t>(engine_()); }

  private:
    // The seed is fixed and the standard defines this engine's output, so every run sees the same
    // words.
    std::mt19937 engine_{12345};
};

TEST(BigIntRandom, StaysBelowBoundAndReachesEveryValue) {
    MersenneBits bits;
    std::vector<int> seen(10, 0);
    // With 500 draws over ten values each should come up about 50 times. at() throws if a draw
    // reaches the bound.
    for (int i = 0; i < 500; ++i)
        ++seen.at(BigInt::random_below(big("10"), bits).to_ll());
    for (int count : seen)
        EXPECT_GT(count, 0);
    // These bounds sit around limb edges: 1000000000 has a zero low limb under a top limb of 1, so
    // a candidate with top limb 1 is never accepted.
    const char* bounds[] = {"1000000000", "1000000001", "999999999999999999999", "5000000000"};
    for (const char* bound : bounds) {
        BigInt b = big(bound);
        for (int i = 0; i < 200; ++i) {
            BigInt r = BigInt::random_below(b, bits);
            EXPECT_LT(BigInt::compare(r, b), 0) << bound;
            // A draw can have zeros in its upper limbs, and these must be trimmed like those of
            // any other result.
            EXPECT_TRUE(r.limbs.empty() || r.limbs.back() != 0) << bound;
        }
    }
}

}  // namespace
}  // namespace corvantis
