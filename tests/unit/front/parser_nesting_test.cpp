// Pathological nesting: deep but reasonable programs parse, absurd ones end in
// one clean error instead of exhausting the stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "front/ast.h"
#include "front/parser.h"
#include "parser_test_util.h"

namespace corvantis {
namespace {

using testing_util::messages;

// Stresses the parser with generated sources that repeat one construct thousands of times.
// Moderate depth must parse without errors, extreme depth must give exactly one error, and long
// flat chains must parse however deep their trees become. The inputs come from repeat, and the
// expected message comes from too_deep, which uses the parser's own kMaxNesting. One test runs on
// a thread with a small stack, where the descent has to stop before that limit.
std::string repeat(std::string_view piece, int n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (int i = 0; i < n; ++i)
        out += piece;
    return out;
}

// The argument names the construct that overflowed: expression, block or type. Taking the number
// from kMaxNesting keeps the expected text right when the limit changes.
std::string too_deep(const char* what) {
    return std::string(what) + " nests deeper than the parser can follow (" +
           std::to_string(kMaxNesting) + ")";
}

TEST(Nesting, TwoThousandAndOneLevelsStillParse) {
    const int n = 2001;
    // Each source deepens a different construct, since one that parses deeply says nothing about
    // the others. An else followed by an if counts too: every further branch sits inside the one
    // before it, although the text looks flat.
    const std::string sources[] = {
        "x = " + repeat("(", n) + "1" + repeat(")", n),
        "x = " + repeat("(1 == 1 + 1 * ", n) + "1" + repeat(")", n),
        "x = " + repeat("-", n) + "1",
        "x = " + repeat("f(", n) + repeat(")", n),
        "x = " + repeat("a[", n) + "0" + repeat("]", n),
        repeat("{", n) + repeat("}", n),
        repeat("{\n", n) + "x = 1\n" + repeat("}\n", n),
        repeat("corvantis.statement.if (a) {\n", n) + repeat("}\n", n),
        "corvantis.statement.if (a) { }" +
            repeat(" corvantis.statement.else corvantis.statement.if (a) { }", n),
        repeat("corvantis.container.list<", n) + "Point" + repeat(">", n) + " xs",
    };
    for (const std::string& source : sources) {
        ParseResult result = parse(std::string_view(source), 0);
        EXPECT_TRUE(result.errors.empty())
            << source.substr(0, 40) << ": " << result.errors[0].message;
        // However deep it goes, each source is a single top-level item; a second one would mean
        // the nesting was broken apart.
        EXPECT_EQ(result.program.items.size(), 1u) << source.substr(0, 40);
    }
    // The depth is really there: walk down the nested groups' innermost value.
    ParseResult result = parse(std::string_view("x = " + repeat("-", n) + "1"), 0);
    const Expr* e = std::get<Assign>(std::get<StmtPtr>(result.program.items[0])->node).value.get();
    int depth = 0;
    // The walk ends at the literal 1, the first node that is not a Unary, so depth counts the
    // minus signs.
    while (auto* u = std::get_if<Unary>(&e->node)) {
        e = u->operand.get();
        ++depth;
    }
    EXPECT_EQ(depth, n);
}

TEST(Nesting, HundredThousandLevelsEndInOneError) {
    const int n = 200000;
    struct Row {
        std::string source;
        std::string message;
    };
    // Some rows never close what they open. They expect the same single message, so the parser
    // must give up at the limit without also reporting the missing closers. An else-if chain
    // counts as block nesting, and so do blocks inside a capsule body.
    const Row rows[] = {
        {"x = " + repeat("(", n) + "1" + repeat(")", n), too_deep("expression")},
        {"x = " + repeat("(", n), too_deep("expression")},
        {"x = " + repeat("-", n) + "1", too_deep("expression")},
        {"x = " + repeat("!", n) + "b", too_deep("expression")},
        {"x = " + repeat("f(", n) + repeat(")", n), too_deep("expression")},
        {"x = " + repeat("a[", n) + "0" + repeat("]", n), too_deep("expression")},
        {"x = " + repeat("1 + (", n) + "1" + repeat(")", n), too_deep("expression")},
        {repeat("{", n) + repeat("}", n), too_deep("block")},
        {repeat("{\n", n) + repeat("}\n", n), too_deep("block")},
        {repeat("{\n", n), too_deep("block")},
        {repeat("corvantis.statement.while (a) {\n", n) + repeat("}\n", n), too_deep("block")},
        {"corvantis.statement.if (a) { }" +
             repeat("\ncorvantis.statement.else corvantis.statement.if (a) { }", n),
         too_deep("block")},
        {"corvantis.capsule f() {\n" + repeat("{\n", n) + repeat("}\n", n) + "}",
         too_deep("block")},
        {repeat("corvantis.container.list<", n) + "Point" + repeat(">", n) + " xs",
         too_deep("type")},
    };
    for (const Row& row : rows) {
        ParseResult result = parse(std::string_view(row.source), 0);
        // Comparing the whole list also rules out follow-up errors after the first.
        EXPECT_EQ(messages(result), std::vector<std::string>{row.message})
            << row.source.substr(0, 40);
    }
}

TEST(Nesting, ErrorPointsAtTheFirstLevelTooMany) {
    const std::string source = "x = " + repeat("(", 100000) + "1";
    ParseResult result = parse(std::string_view(source), 0);
    ASSERT_EQ(result.errors.size(), 1u);
    // The value itself is one level and each "(" one more, so the first token
    // too deep is the one inside the (kMaxNesting)th "(".
    EXPECT_EQ(result.errors[0].span.start, 4u + kMaxNesting);
}

// On a thread whose stack cannot hold kMaxNesting levels, the check of the
// remaining stack stops the descent before the counter does.
TEST(Nesting, SmallStackEndsInTheSameCleanError) {
    // A thread body takes a single pointer, so the input and the result travel together in this
    // struct.
    struct Job {
        std::string source;
        ParseResult result;
    } job{"x = " + repeat("(1 == 1 + 1 * ", 20000) + "1" + repeat(")", 20000), {}};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 1536 * 1024), 0);
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        Job* j = static_cast<Job*>(arg);
        j->result = parse(std::string_view(j->source), 0);
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, &job), 0);
    // The join must come before job.result is read: until then the other thread may still be
    // writing it, and job lives on this stack.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(messages(job.result), std::vector<std::string>{too_deep("expression")});
    // The repeated piece is 14 characters long, so this is the offset of the (kMaxNesting)th "(".
    // An error before it shows that the stack check, not the counter, ended the descent.
    const size_t limit_offset = job.source.find("(1 ==") + 14 * (kMaxNesting - 1);
    EXPECT_LT(job.result.errors[0].span.start, limit_offset);
}

// Long flat chains are not nesting for the parser, but they make deep trees:
// they must parse and be freed without recursion.
TEST(Nesting, LongChainsParseAndFree) {
    const int n = 200000;
    // Every step wraps the tree built so far, giving a left-leaning tree some 200000 nodes deep.
    // It is freed when result goes out of scope at the end of each loop pass.
    const std::string sources[] = {
        "x = 1" + repeat(" + 1", n),
        "x = a" + repeat(".b", n),
        "x = f" + repeat("()", n),
        "x = a" + repeat("[0]", n),
    };
    for (const std::string& source : sources) {
        ParseResult result = parse(std::string_view(source), 0);
        EXPECT_TRUE(result.errors.empty()) << source.substr(0, 20);
    }
}

}  // namespace
}  // namespace corvantis
