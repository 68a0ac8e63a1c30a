/*
 * Pins a decimal Number, a coefficient times a power of ten, to fixed expected answers for text,
 * storage forms, queries, arithmetic, rounding and random draws. Most tests walk a table of cases:
 * operands are parsed from text, one operation runs, and its result is turned back into text and
 * compared, so a fault in parsing or display can surface in an arithmetic test. Where text can't
 * tell two forms apart, small_parts shows whether a value sits in a 64-bit coefficient with an int
 * exponent or needs a BigInt magnitude. Operations that can refuse get a preloaded output, which
 * must come back unchanged.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "number/number.h"

namespace corvantis {
namespace {

// The check is non-fatal because a function returning a value can't use ASSERT. After rejected
// text the test goes on with a default-constructed Number, so look at this failure before any
// later mismatch.
Number num(const std::string& text) {
    Number n;
    EXPECT_TRUE(Number::parse(text, n)) << text;
    return n;
}

// The storage form shows through small_parts' return value alone; the parts it fills in are
// dropped.
bool is_small(const Number& n) {
    long long v = 0;
    int e = 0;
    return n.small_parts(v, e);
}

// Notation depends on the exponent left once trailing zeros move out of the coefficient, not on
// size alone: 123e20 is written in full, yet the smaller 1e21 is not. Below one, the place of the
// leading digit decides: 12345e-10 is 1.2345e-6 and stays plain, while 15e-8 is 1.5e-7 and takes
// an exponent.
TEST(NumberText, DisplayForms) {
    struct Case {
        long long coefficient;
        int exponent;
        const char* text;
    };
    const Case cases[] = {
        {1, 20, "100000000000000000000"},
        {1, 21, "1e+21"},
        {123, 20, "12300000000000000000000"},
        {1, -6, "0.000001"},
        {1, -7, "1e-7"},
        {15, -8, "1.5e-7"},
        {12345, -10, "0.0000012345"},
        {-12345, -1, "-1234.5"},
        {15, 2, "1500"},
        {150, -2, "1.5"},
        {0, 5, "0"},
        {-7, 0, "-7"},
        {1234, 30, "1.234e+33"},
        {-25, -10, "-2.5e-9"},
        {LLONG_MAX, 0, "9223372036854775807"},
        {1, INT_MAX, "1e+2147483647"},
        {1, INT_MIN, "1e-2147483648"},
    };
    // Built from parts rather than parsed, so a failure here points at to_string and not at the
    // parser.
    for (const Case& c : cases) {
        EXPECT_EQ(Number::from_small(c.coefficient, c.exponent).to_string(), c.text)
            << c.coefficient << "e" << c.exponent;
    }
    EXPECT_EQ(Number::make(-1, BigInt::from_digits("12345678901234567890123"), -3).to_string(),
              "-12345678901234567890.123");
    // A BigInt coefficient with its zeros spelled out must display like the short form: 10^22 with
    // exponent 0 reads as 1 with exponent 22.
    EXPECT_EQ(Number::make(1, BigInt::from_digits("10000000000000000000000"), 0).to_string(),
              "1e+22");
}

TEST(NumberText, ParseAccepts) {
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"0", "0"},
        {"-0", "0"},
        {"-0.0", "0"},
        {"+3", "3"},
        {"007", "7"},
        {"1.50", "1.5"},
        {".5", "0.5"},
        {"5.", "5"},
        {"1e2", "100"},
        {"1E-2", "0.01"},
        {"-2.5e+3", "-2500"},
        {"12.5e-1", "1.25"},
        {"0e99", "0"},
        {"9223372036854775808", "9223372036854775808"},
        {"-123456789012345678901234567890.5", "-123456789012345678901234567890.5"},
        {"1e0000000000000000000021", "1e+21"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(num(c.text).to_string(), c.shown) << c.text;

    // Exponents outside int are clamped, not rejected, however many digits they have.
    // 1.5e-2147483647 needs no clamping: it is 15 with exponent -2147483648, which is exactly
    // INT_MIN.
    long long v = 0;
    int e = 0;
    ASSERT_TRUE(num("1e2147483648").small_parts(v, e));
    EXPECT_EQ(e, INT_MAX);
    ASSERT_TRUE(num("1e99999999999999999999").small_parts(v, e));
    EXPECT_EQ(e, INT_MAX);
    ASSERT_TRUE(num("1.5e-2147483647").small_parts(v, e));
    EXPECT_EQ(e, INT_MIN);
    EXPECT_EQ(num("-0").sign(), 0);
}

// The whole text must form one number, so surrounding spaces, a sign or point without digits, and
// an exponent mark without digits all fail.
TEST(NumberText, ParseRejectsAndLeavesOutput) {
    const char* rejected[] = {"",   "+",     "-",     ".",     "1e",   "1e+", "e5",
                              " 1", "1 ",    "1_000", "1.2.3", "0x10", "--1", "1..2",
                              "+.", "1e5.5", "1e-",   "٣",     "1,5",  "inf", "nan"};
    for (const char* text : rejected) {
        // The 42 is a marker: a parser that stored a partial result before finding the bad
        // character would overwrite it.
        Number out = Number::from_small(42, 0);
        EXPECT_FALSE(Number::parse(text, out)) << text;
        EXPECT_EQ(out.to_string(), "42") << text;
    }
}

// The small form spans -(2^63 - 1) to 2^63 - 1. It leaves out -2^63, whose negation doesn't fit in
// a long long, so that negated and abs need no overflow case for small values.
TEST(NumberForms, SixtyThreeBitBoundaries) {
    Number max = Number(LLONG_MAX);
    Number up = Number::add(max, Number(1));
    EXPECT_EQ(up.to_string(), "9223372036854775808");
    EXPECT_FALSE(is_small(up));
    // A big result that fits again must return to the small form, here 2^63 - 1 after the one is
    // taken off.
    EXPECT_TRUE(is_small(Number::sub(up, Number(1))));

    Number low = Number::sub(Number(-LLONG_MAX), Number(1));
    EXPECT_EQ(low.to_string(), "-9223372036854775808");
    EXPECT_FALSE(is_small(low));
    EXPECT_EQ(low.negated().to_string(), "9223372036854775808");
    EXPECT_EQ(low.abs().to_string(), "9223372036854775808");
    EXPECT_EQ(low.abs().sign(), 1);
    EXPECT_EQ(Number::compare(low, Number(-LLONG_MAX)), -1);

    // Every construction path moves -2^63 out of the small form.
    EXPECT_FALSE(is_small(Number(LLONG_MIN)));
    EXPECT_FALSE(is_small(Number::from_small(LLONG_MIN, 3)));
    // -2^62 * 2 is exactly -2^63, which a long long holds, so an overflow check on the product
    // alone would let it through. The next line swaps the signs to reach the same value.
    EXPECT_FALSE(is_small(Number::mul(Number(-4611686018427387904LL), Number(2))));
    EXPECT_FALSE(is_small(Number::mul(Number(-2), Number(4611686018427387904LL))));
    EXPECT_EQ(Number(LLONG_MIN).to_string(), "-9223372036854775808");
    EXPECT_EQ(Number(ULLONG_MAX).to_string(), "18446744073709551615");
    EXPECT_TRUE(is_small(Number(uint64_t{9223372036854775807u})));
    EXPECT_FALSE(is_small(Number(uint64_t{9223372036854775808u})));
    // 3037000500 is the smallest integer whose square passes 2^63 - 1, so this product overflows
    // by a narrow margin.
    EXPECT_EQ(Number::mul(Number(3037000500LL), Number(3037000500LL)).to_string(),
              "9223372037000250000");
    EXPECT_EQ(Number::mul(max, max.negated()).to_string(),
              "-85070591730234615847396907784232501249");
    EXPECT_EQ(Number::from_u64(0).sign(), 0);
}

// When the exponents of a product add up past int, the exponent sticks at the limit and the
// coefficient is kept: 3 * 2 gives 6 at INT_MAX, though the true exponent is INT_MAX + 10.
TEST(NumberForms, ExponentsClampTo32Bits) {
    long long v = 0;
    int e = 0;
    Number big_exp = Number::mul(Number::from_small(3, INT_MAX), Number::from_small(2, 10));
    ASSERT_TRUE(big_exp.small_parts(v, e));
    EXPECT_EQ(v, 6);
    EXPECT_EQ(e, INT_MAX);
    Number tiny = Number::mul(Number::from_small(3, INT_MIN), Number::from_small(2, -10));
    ASSERT_TRUE(tiny.small_parts(v, e));
    EXPECT_EQ(e, INT_MIN);
    // The exponent INT_MAX + 1 clamps to 2147483647. Display then moves the point past 19 of the
    // 20 nines and shows 2147483647 + 19 = 2147483666, so the printed exponent may exceed int.
    Number huge = Number::mul(Number::make(1, BigInt::from_digits("99999999999999999999"), INT_MAX),
                              Number::from_small(1, 1));
    EXPECT_EQ(huge.to_string(), "9.9999999999999999999e+2147483666");
    // Display text past the 32-bit exponent reads back as the same number: the
    // digits after the point count before the exponent is clamped.
    Number back;
    ASSERT_TRUE(Number::parse(huge.to_string(), back));
    EXPECT_EQ(Number::compare(back, huge), 0);
    // 15 with exponent -2147483650 lies below the range even after the point is counted, so it
    // does clamp, to INT_MIN.
    ASSERT_TRUE(Number::parse("-1.5e-2147483649", back));
    EXPECT_EQ(Number::compare(back, Number::from_small(-15, INT_MIN)), 0);
}

// scale_ll gives v * 10^k, or false when that leaves long long. 922337203685477581 * 10 is
// 9223372036854775810, just three above LLONG_MAX.
TEST(NumberForms, ScaleLl) {
    struct Case {
        long long v;
        int k;
        bool ok;
        long long out;
    };
    const Case cases[] = {
        {5, 0, true, 5},
        {5, 18, true, 5000000000000000000LL},
        {-9, 18, true, -9000000000000000000LL},
        {10, 18, false, 0},
        {922337203685477581LL, 1, false, 0},
    };
    for (const Case& c : cases) {
        long long out = 0;
        EXPECT_EQ(scale_ll(c.v, c.k, out), c.ok) << c.v << " " << c.k;
        // The output is compared on success alone; this test sets no rule for its value after a
        // refusal.
        if (c.ok) {
            EXPECT_EQ(out, c.out);
        }
    }
    long long out = 77;
    // k must lie in 0 to 18, the powers of ten a long long can hold, whatever the value of v.
    EXPECT_FALSE(scale_ll(5, -1, out));
    EXPECT_FALSE(scale_ll(5, 19, out));
    EXPECT_EQ(POW10[18], 1000000000000000000LL);
}

// digit_count ignores how the number was spelled: zeros before a negative exponent drop out
// (100e-2 has one digit), while a positive exponent adds its zeros (1e40 has 41). A fraction
// counts its significant digits, so 0.05 has one.
TEST(NumberQuery, IntegersAndDigitCounts) {
    struct Case {
        const char* text;
        bool is_integer;
        bool converts;
        long long value;
        size_t digits;
    };
    const Case cases[] = {
        {"0", true, true, 0, 1},
        {"0.000", true, true, 0, 1},
        {"1500", true, true, 1500, 4},
        {"15e2", true, true, 1500, 4},
        {"1e2", true, true, 100, 3},
        {"100e-2", true, true, 1, 1},
        {"-5", true, true, -5, 1},
        {"1.5", false, false, 0, 2},
        {"0.05", false, false, 0, 1},
        {"9223372036854775807", true, true, LLONG_MAX, 19},
        {"-9223372036854775807", true, true, -LLONG_MAX, 19},
        {"-9223372036854775808", true, false, 0, 19},
        {"92233720368547758070e-1", true, true, LLONG_MAX, 19},
        {"1e18", true, true, 1000000000000000000LL, 19},
        {"1e40", true, false, 0, 41},
        {"-7000e-3", true, true, -7, 1},
        {"123e-2", false, false, 0, 3},
        {"1000000000000000000e-18", true, true, 1, 1},
        {"5e-19", false, false, 0, 1},
        {"9e18", true, true, 9000000000000000000LL, 19},
        {"93e17", true, false, 0, 19},
        {"1e19", true, false, 0, 20},
    };
    for (const Case& c : cases) {
        Number n = num(c.text);
        EXPECT_EQ(n.is_integer(), c.is_integer) << c.text;
        // 123 must survive a failed conversion. -9223372036854775808 is such a failure: it is
        // whole and would fit a long long, but conversion stops at -LLONG_MAX.
        long long out = 123;
        EXPECT_EQ(n.to_integer(out), c.converts) << c.text;
        EXPECT_EQ(out, c.converts ? c.value : 123) << c.text;
        EXPECT_EQ(n.digit_count(), c.digits) << c.text;
    }
}

// The second argument of integer_magnitude caps the digits of the whole number: 1e5 has six, so 5
// refuses it and 6 accepts it. Zero passes even a cap of 0, and the sign is dropped.
TEST(NumberQuery, IntegerMagnitudeAndNormalForm) {
    BigInt out = BigInt::from_u64(9);
    EXPECT_TRUE(num("0").integer_magnitude(out, 0));
    EXPECT_TRUE(out.is_zero());
    out = BigInt::from_u64(9);
    EXPECT_FALSE(num("1.5").integer_magnitude(out, 100));
    EXPECT_FALSE(num("1e5").integer_magnitude(out, 5));
    EXPECT_EQ(out.to_ll(), 9);
    EXPECT_TRUE(num("-1e5").integer_magnitude(out, 6));
    EXPECT_EQ(out.to_digits(), "100000");
    EXPECT_TRUE(num("1234500e-2").integer_magnitude(out, 5));
    EXPECT_EQ(out.to_digits(), "12345");

    // normalized drops the sign and moves trailing zeros into the exponent: 0.0120 becomes 12 with
    // exponent -3. Zero must reset the exponent to 0, which the preloaded 99 would reveal.
    std::string digits;
    long long exp = 99;
    num("-1500").normalized(digits, exp);
    EXPECT_EQ(digits, "15");
    EXPECT_EQ(exp, 2);
    num("0.0").normalized(digits, exp);
    EXPECT_EQ(digits, "0");
    EXPECT_EQ(exp, 0);
    num("0.0120").normalized(digits, exp);
    EXPECT_EQ(digits, "12");
    EXPECT_EQ(exp, -3);

    // A small number owns no payload. 10^21 written out has 22 digits, which take three base-10^9
    // words of four bytes, hence 12.
    EXPECT_EQ(num("5").payload_bytes(), 0u);
    EXPECT_EQ(num("1000000000000000000000").payload_bytes(), 12u);
    EXPECT_EQ(num("-1e30").magnitude().to_digits(), "1");
    // scaled_magnitude expresses the value in units of 10^k: 25000 in tens is 2500. magnitude, by
    // contrast, gives the bare coefficient.
    EXPECT_EQ(num("25e3").scaled_magnitude(1).to_digits(), "2500");
}

// A big number's magnitude is shared by its copies: each copy keeps it alive
// after the others are gone, a move leaves zero behind, and a sign change or
// an assignment over a copy never reaches the others.
TEST(NumberForms, CopiesShareABigMagnitudeSafely) {
    // Thirty digits are too many for 63 bits, so the value must use the shared magnitude rather
    // than the small form.
    const std::string digits = "123456789012345678901234567890";
    Number kept;
    {
        Number original = num(digits);
        Number copy = original;
        kept = copy;
        Number negative = original.negated();
        EXPECT_EQ(negative.to_string(), "-" + digits);
        EXPECT_EQ(negative.abs().to_string(), digits);
        Number moved = std::move(original);
        // Reading the moved-from number is deliberate: being zero afterwards is part of the type's
        // contract here.
        EXPECT_EQ(original.to_string(), "0");
        EXPECT_EQ(moved.to_string(), digits);
        copy = num("7");
        EXPECT_EQ(copy.to_string(), "7");
        // Self-assignment must not release the old magnitude before taking the new one, since they
        // are the same.
        moved = moved;  // assigned over itself
        EXPECT_EQ(moved.to_string(), digits);
        moved = num("-1e40");
        EXPECT_EQ(moved.sign(), -1);
    }
    EXPECT_EQ(kept.to_string(), digits);
    EXPECT_EQ(Number::add(kept, kept).to_string(), "246913578024691357802469135780");
    EXPECT_FALSE(is_small(kept));
}

// In the last case the sum is 11 and the difference -9, both at exponent -2147483647, so they stay
// exact; the product's exponent falls far below int and clamps to INT_MIN.
TEST(NumberArith, ExactSumsAndOrder) {
    struct Case {
        const char* a;
        const char* b;
        const char* sum;
        const char* difference;
        const char* product;
        int order;
    };
    const Case cases[] = {
        {"0.1", "0.2", "0.3", "-0.1", "0.02", -1},
        {"1.50", "1.5", "3", "0", "2.25", 0},
        {"-3", "3", "0", "-6", "-9", -1},
        {"1e30", "1", "1000000000000000000000000000001", "999999999999999999999999999999", "1e+30",
         1},
        {"-1e30", "-1e-30", "-1000000000000000000000000000000.000000000000000000000000000001",
         "-999999999999999999999999999999.999999999999999999999999999999", "1", -1},
        {"9223372036854775807", "-9223372036854775807", "0", "18446744073709551614",
         "-85070591730234615847396907784232501249", 1},
        {"123456789012345678901234567890", "-123456789012345678901234567889", "1",
         "246913578024691357802469135779",
         "-15241578753238836750495351562412741998489559520973784484210", 1},
        {"1e-2147483647", "1e-2147483646", "1.1e-2147483646", "-9e-2147483647", "1e-2147483648",
         -1},
    };
    for (const Case& c : cases) {
        Number a = num(c.a), b = num(c.b);
        EXPECT_EQ(Number::add(a, b).to_string(), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(Number::sub(a, b).to_string(), c.difference) << c.a << " - " << c.b;
        EXPECT_EQ(Number::compare(a, b), c.order) << c.a << " <=> " << c.b;
        // Swapping the operands must flip the sign of the order, and leave 0 for equal values such
        // as 1.50 and 1.5.
        EXPECT_EQ(Number::compare(b, a), -c.order) << c.b << " <=> " << c.a;
        EXPECT_EQ(Number::mul(a, b).to_string(), c.product) << c.a << " * " << c.b;
    }
    // Far-apart exponents are ordered without scaling to a common exponent.
    EXPECT_EQ(Number::compare(num("1e2000000000"), num("9e-2000000000")), 1);
    EXPECT_EQ(Number::compare(num("-1e2000000000"), num("-9e-2000000000")), -1);
    // Equal values with different coefficients and exponents must compare equal, so leading-digit
    // position alone can't settle the order.
    EXPECT_EQ(Number::compare(num("1e40"), num("10000000000000000000000000000000000000000")), 0);
}

// The digit count means significant digits and is raised to at least 1, so 0 and -7 both give 0.3.
// It limits rounded quotients only: 1/1024 terminates and keeps all seven digits at a count of 3.
// Dividing by zero yields 0 rather than an error.
TEST(NumberArith, Division) {
    struct Case {
        const char* a;
        const char* b;
        int digits;
        const char* quotient;
    };
    const Case cases[] = {
        {"1", "3", 34, "0.3333333333333333333333333333333333"},
        {"2", "3", 34, "0.6666666666666666666666666666666667"},
        {"-2", "3", 34, "-0.6666666666666666666666666666666667"},
        {"2", "-3", 5, "-0.66667"},
        {"10", "4", 34, "2.5"},
        {"1", "8", 1, "0.125"},
        {"1", "1024", 3, "0.0009765625"},
        {"1", "3", 0, "0.3"},
        {"1", "3", -7, "0.3"},
        {"1", "7", 6, "0.142857"},
        {"2", "7", 3, "0.286"},
        {"0", "7", 5, "0"},
        {"7", "0", 5, "0"},
        // Rounding carries into a new leading digit: 0.99999995... to three digits.
        {"2", "2.0000001", 3, "1"},
        {"1e40", "3", 3, "3.33e+39"},
        {"123456789012345678901234567890", "1e-10", 5, "1234567890123456789012345678900000000000"},
        {"1", "3e-2147483647", 2, "3.3e+2147483646"},
        {"1e2147483647", "1e-5", 1, "1e+2147483647"},
        // Terminating only beyond the digits asked for: still exact.
        {"1", "40000000000000000000000000000000000000000000000000", 2, "2.5e-50"},
        {"3", "6", 1, "0.5"},
        {"1.5", "0.5", 34, "3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Number::divide(num(c.a), num(c.b), c.digits).to_string(), c.quotient)
            << c.a << " / " << c.b << " @" << c.digits;
    }
    // Precision is capped at 10000 digits, so asking for 20000 gives the same text.
    std::string thirds = "0." + std::string(10000, '3');
    EXPECT_EQ(Number::divide(num("1"), num("3"), 10000).to_string(), thirds);
    EXPECT_EQ(Number::divide(num("1"), num("3"), 20000).to_string(), thirds);
}

// The remainder takes the dividend's sign, and a zero divisor gives 0. When the dividend is
// smaller in magnitude it is returned as is; scaling 1e-2000000000 and 3 to a common exponent
// would take about two billion digits.
TEST(NumberArith, Modulo) {
    struct Case {
        const char* a;
        const char* b;
        const char* remainder;
    };
    const Case cases[] = {
        {"-7", "3", "-1"},
        {"7", "-3", "1"},
        {"5.5", "2", "1.5"},
        {"10", "2.5", "0"},
        {"0", "5", "0"},
        {"5", "0", "0"},
        {"1e30", "7", "1"},
        {"-123456789012345678901234567890", "1000000007", "-197434842"},
        {"9223372036854775807", "-2", "1"},
        {"1e-2000000000", "3", "1e-2000000000"},
        {"-0.001", "1e2000000000", "-0.001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Number::modulo(num(c.a), num(c.b)).to_string(), c.remainder)
            << c.a << " % " << c.b;
    }
}

// round sends halves away from zero, so -2.5 becomes -3. Values far below one still count for
// floor and ceil: 1e-30 has ceiling 1 and -1e-30 has floor -1.
TEST(NumberArith, Roundings) {
    struct Case {
        const char* value;
        const char* floor;
        const char* ceil;
        const char* round;
    };
    const Case cases[] = {
        {"2.5", "2", "3", "3"},
        {"-2.5", "-3", "-2", "-3"},
        {"0.49", "0", "1", "0"},
        {"-0.5", "-1", "0", "-1"},
        {"1.2", "1", "2", "1"},
        {"-0.49", "-1", "0", "0"},
        {"9.5", "9", "10", "10"},
        {"7", "7", "7", "7"},
        {"1e20", "100000000000000000000", "100000000000000000000", "100000000000000000000"},
        {"1e-30", "0", "1", "0"},
        {"-1e-30", "-1", "0", "0"},
        {"5e-1", "0", "1", "1"},
        {"12345678901234567890.5", "12345678901234567890", "12345678901234567891",
         "12345678901234567891"},
        {"-99999999999999999999.5", "-100000000000000000000", "-99999999999999999999",
         "-100000000000000000000"},
        {"0.000000000000000000001", "0", "1", "0"},
        {"-4.50000000000000000000001", "-5", "-4", "-5"},
    };
    for (const Case& c : cases) {
        Number n = num(c.value);
        EXPECT_EQ(n.floor().to_string(), c.floor) << c.value;
        EXPECT_EQ(n.ceil().to_string(), c.ceil) << c.value;
        EXPECT_EQ(n.round().to_string(), c.round) << c.value;
        EXPECT_EQ(n.rounded(Number::Rounding::Round).to_string(), c.round) << c.value;
    }
    // Negative values that round to zero must lose their sign; a sign check is stricter here than
    // the text "0".
    EXPECT_EQ(num("-0.5").ceil().sign(), 0);
    EXPECT_EQ(num("-1e-30").round().sign(), 0);
}

// A repeatable bit source: a linear congruential generator whose state wraps modulo 2^64. It
// returns the upper half because the low bits of such a generator repeat in short cycles, and it
// counts draws so a test can tell whether randomness was used.
class CountingBits : public Bits32 {
  public:
    uint32_t next() override {
        ++taken;
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state >> 32);
    }
    uint64_t state = 7;
    size_t taken = 0;
};

// A bound must be a positive whole number, at most 1e100000 among the cases here. 250e-1 qualifies
// because its value, 25, is whole however it is written.
TEST(NumberRandom, BoundsAccepted) {
    CountingBits bits;
    const char* refused[] = {"2.5", "0", "-3", "1e100001"};
    for (const char* bound : refused) {
        Number out = Number(5);
        EXPECT_FALSE(Number::random_below(num(bound), bits, out)) << bound;
        EXPECT_EQ(out.to_string(), "5") << bound;
    }
    // Refused bounds must be turned down before anything is drawn, so a bad call doesn't shift the
    // random sequence.
    EXPECT_EQ(bits.taken, 0u);
    for (int i = 0; i < 20; ++i) {
        Number out;
        // Zero is the sole value below 1, so the result is fixed whatever the bits are.
        ASSERT_TRUE(Number::random_below(num("1"), bits, out));
        EXPECT_EQ(out.sign(), 0);
    }
    Number out;
    ASSERT_TRUE(Number::random_below(num("1e100000"), bits, out));
    EXPECT_TRUE(out.is_integer());
    // 1e100000 itself has 100001 digits; anything below it has at most 100000.
    EXPECT_LE(out.digit_count(), 100000u);
    ASSERT_TRUE(Number::random_below(num("250e-1"), bits, out));
    EXPECT_EQ(Number::compare(out, Number(25)), -1);
    EXPECT_GE(out.sign(), 0);
}

}  // namespace
}  // namespace corvantis
