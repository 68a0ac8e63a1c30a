// Joining text with + : a string with a string, or with a number either way
// round. Whole numbers in 64 bits are written without the general number
// printer, so their text is checked against what the printer gives, and
// against the literal text for the edges of the digit pairs and of 64 bits.

#include <gtest/gtest.h>

#include <string>

#include "eval/evaluator.h"
#include "tests/unit/eval/value_builders.h"

namespace corvantis {
namespace {

using test::num;
using test::str;

std::string text_of(const ValueRef& value) {
    const auto* body = value ? std::get_if<StringBody>(value.get()) : nullptr;
    return body && *body ? decode(**body) : "<not a string>";
}

struct NumberCase {
    const char* literal;  // parsed into the number
    const char* shown;    // its text in a joined string
};

const NumberCase kNumbers[] = {
    {"0", "0"},
    {"7", "7"},
    {"10", "10"},
    {"99", "99"},
    {"100", "100"},
    {"12345", "12345"},
    {"100000", "100000"},
    {"-1", "-1"},
    {"-10", "-10"},
    {"-909", "-909"},
    {"9223372036854775807", "9223372036854775807"},
    {"-9223372036854775807", "-9223372036854775807"},
    {"-9223372036854775808", "-9223372036854775808"},
    {"18446744073709551616", "18446744073709551616"},
    {"1.5", "1.5"},
    {"-0.25", "-0.25"},
    {"1500", "1500"},
};

TEST(JoinedText, NumbersEitherWayRound) {
    // The long head takes the path that builds the text in the body itself.
    const std::string heads[] = {"", "k", std::string(60, 'h')};
    for (const NumberCase& c : kNumbers) {
        ValueRef n = num(c.literal);
        ASSERT_TRUE(n) << c.literal;
        const Number& number = std::get<Number>(*n);
        EXPECT_EQ(decode(encode_raw(number.to_string())), c.shown) << c.literal;
        for (const std::string& head : heads) {
            EXPECT_EQ(text_of(joined_text(*str(head), *n)), head + c.shown) << c.literal;
            EXPECT_EQ(text_of(joined_text(*n, *str(head))), c.shown + head) << c.literal;
        }
        std::u16string grown = encode_raw("<");
        append_number_text(grown, number);
        EXPECT_EQ(decode(grown), std::string("<") + c.shown) << c.literal;
    }
}

TEST(JoinedText, StringsAndRefusals) {
    const std::string tails[] = {"", ">", std::string(100, 't')};
    for (const std::string& tail : tails) {
        EXPECT_EQ(text_of(joined_text(*str("ab"), *str(tail))), "ab" + tail);
        EXPECT_EQ(text_of(joined_text(*str(tail), *str("\u00e9"))), tail + "\u00e9");
    }
    // Anything but text with text or a number is not a join.
    EXPECT_FALSE(joined_text(*num("1"), *num("2")));
    EXPECT_FALSE(joined_text(*str("a"), *nil_value()));
    EXPECT_FALSE(joined_text(*bool_value(true), *str("a")));
}

}  // namespace
}  // namespace corvantis
