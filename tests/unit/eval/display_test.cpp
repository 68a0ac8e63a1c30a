// Display text of every kind, including time text and files.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "eval/display.h"
#include "resolver/resolve.h"
#include "tests/unit/eval/value_builders.h"

namespace corvantis {
namespace {

using test::list;
using test::num;
using test::str;

// Each case is printed twice, once through to_string and once by visiting the value with
// ValuePrinter directly, so the two ways in must agree on every text.
TEST(ValuePrinter, EveryKind) {
    // Declared ahead of the cases because an object below is made from its address and prints its
    // name; it has to outlive them.
    SpacesuitInfo point;
    point.name = "point";
    // What tells open from closed in the text is the descriptor: 99999 prints the path alone,
    // while -1 adds ", closed".
    auto open_file = std::make_shared<FileHandle>(99999, 0, "/tmp/x.txt");
    auto closed_file = std::make_shared<FileHandle>(-1, 0, "/tmp/y.txt");
    struct Case {
        ValueRef value;
        const char* text;
    };
    // Times count nanoseconds from 1970 and round down to the second: -1 becomes second -1 plus
    // 999999999 ns, hence 23:59:59.999999999 on the day before. An empty ValueRef inside a list or
    // map prints as nil.
    Case cases[] = {
        {nil_ref(), "nil"},
        {bool_ref(true), "true"},
        {bool_ref(false), "false"},
        {num("42"), "42"},
        {num("1.50"), "1.5"},
        {num("-0.001"), "-0.001"},
        {str("h\xc3\xa9llo \"q\""), "h\xc3\xa9llo \"q\""},
        {str(""), ""},
        {list({}), "[]"},
        {list({num("1"), str("two"), ValueRef{}}), "[1, two, nil]"},
        {list({str("a, b")}), "[a, b]"},
        {list({str("a"), str("b")}), "[a, b]"},
        {list({list({list({})}), test::map({})}), "[[[]], {}]"},
        {test::map({}), "{}"},
        {test::map({{str("a"), list({num("1"), num("2")})}}), "{a: [1, 2]}"},
        {test::map({{num("1.0"), ValueRef{}}, {str("b"), test::map({{str("c"), nil_ref()}})}}),
         "{1: nil, b: {c: nil}}"},
        {make_value(Value(make_object(&point, 0))), "<point>"},
        {make_value(Value(make_object(nullptr, 0))), "<spacesuit>"},
        {make_value(Value(std::shared_ptr<Object>{})), "<spacesuit>"},
        {make_value(Value(Time{0})), "1970-01-01T00:00:00.000000000Z"},
        {make_value(Value(Time{-1})), "1969-12-31T23:59:59.999999999Z"},
        {make_value(Value(Time{1700000000123456789})), "2023-11-14T22:13:20.123456789Z"},
        {make_value(Value(Time{-1000000000})), "1969-12-31T23:59:59.000000000Z"},
        {make_value(Value(Time{std::numeric_limits<int64_t>::max()})),
         "2262-04-11T23:47:16.854775807Z"},
        {make_value(Value(Time{std::numeric_limits<int64_t>::min()})),
         "1677-09-21T00:12:43.145224192Z"},
        {make_value(Value(open_file)), "<file /tmp/x.txt>"},
        {make_value(Value(closed_file)), "<file /tmp/y.txt, closed>"},
        {make_value(Value(std::shared_ptr<FileHandle>{})), "<file>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_string(*c.value), c.text);
        EXPECT_EQ(std::visit(ValuePrinter{}, static_cast<const ValueVariant&>(*c.value)), c.text);
    }
    // Releasing a handle closes its descriptor, so the number is taken out before the cases and
    // this pointer let go of the handle they share.
    open_file->fd.store(-1);  // the descriptor number was never opened
}

}  // namespace
}  // namespace corvantis
