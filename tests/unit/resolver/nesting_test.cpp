// The nesting guard: statements and expressions share one depth counter, the
// node met at depth 2000 is reported once and skipped, and the rest of the
// program is still resolved.
#include <string>

#include <gtest/gtest.h>

#include "tests/unit/resolver/resolve_fixture.h"

namespace corvantis {
namespace {

using testing::messages;
using testing::resolve_text;

const char* const STATEMENTS_TOO_DEEP = "statements nest deeper than the resolver can walk (2000)";
const char* const EXPRESSION_TOO_DEEP = "expression nests deeper than the resolver can walk (2000)";

// `count` blocks, each opening on its own line, around `inner`.
std::string nested_blocks(int count, const std::string& inner) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "{\n";
    text += inner;
    for (int i = 0; i < count; ++i)
        text += "}\n";
    return text;
}

const char* const AFTERWARDS =
    "corvantis.capsule after() {\n"
    "    corvantis.return(missing)\n"
    "}\n";

TEST(ResolverNesting, TheBlockPastTheLimitIsReportedOnceAndTheRestResolves) {
    auto r = resolve_text(nested_blocks(2001, "x = 1\n") + AFTERWARDS);
    ASSERT_EQ(messages(r.result),
              std::string(STATEMENTS_TOO_DEEP) + "\nunknown variable in capsule: missing");
    EXPECT_EQ(r.result.errors[0].span.line, 2001u);
}

TEST(ResolverNesting, BlocksUpToTheLimitResolve) {
    auto r = resolve_text(nested_blocks(2000, "") + AFTERWARDS);
    EXPECT_EQ(messages(r.result), "unknown variable in capsule: missing");
}

// A capsule's body block is one level, its statements the next: inside the
// body and 1997 blocks, the assignment p = 1 takes depth 1999 and its operands
// 2000.
TEST(ResolverNesting, CapsuleBodiesCountFromTheirBlock) {
    auto deep = [](int blocks) {
        return "corvantis.capsule f(corvantis.variable.number p) {\n" +
               nested_blocks(blocks, "p = 1\n") + "}\n";
    };
    EXPECT_EQ(messages(resolve_text(deep(1997)).result), "");
    EXPECT_EQ(messages(resolve_text(deep(1998)).result),
              std::string(EXPRESSION_TOO_DEEP) + "\n" + EXPRESSION_TOO_DEEP);
    EXPECT_EQ(messages(resolve_text(deep(1999)).result), STATEMENTS_TOO_DEEP);
}

// x = -...-1: the assignment takes one level and each minus one more, so the
// literal inside 1999 of them is met at depth 2000.
TEST(ResolverNesting, ExpressionsShareTheCounter) {
    auto assign = [](int minuses) {
        return "x = " + std::string(minuses, '-') + "1\n" + AFTERWARDS;
    };
    EXPECT_EQ(messages(resolve_text(assign(1998)).result), "unknown variable in capsule: missing");
    auto r = resolve_text(assign(1999));
    ASSERT_EQ(messages(r.result),
              std::string(EXPRESSION_TOO_DEEP) + "\nunknown variable in capsule: missing");
    EXPECT_EQ(r.result.errors[0].span.start, 4u + 1999u);
}

}  // namespace
}  // namespace corvantis
