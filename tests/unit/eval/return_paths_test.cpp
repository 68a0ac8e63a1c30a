// Statements that skip checks which cannot fail: a branch whose block holds
// only a return takes the block's and the return's checks at once, a return
// of a local leaves its cell, and a body far enough from the nesting limit
// runs without its statements' nesting checks. Under any nesting
// limit and any statement budget, such a program must stop at the same node
// with the same message, and print the same, as the same program with a nest
// of blocks after a return, never reached: the block holding the return is an
// ordinary one then, and the capsule's deepest statement lies beyond every
// limit tried, so each of its statements takes every check in turn.
// Arithmetic over locals and literals worked out in 64 bits must likewise
// stop where the same arithmetic over a decimal, which takes every step in
// turn, stops.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "limited_run.h"

namespace corvantis {
namespace {

using Outcome = LimitedOutcome;
constexpr auto run = &run_limited;

// `{then}` marks the line that holds the unreached blocks in the checked form
// and is left blank in the other, so that lines and columns match.
const char* const kPrograms[] = {
    // A local returned from the block, and a call returned after it.
    "corvantis.capsule f(corvantis.variable.number n) "
    "corvantis.returns(corvantis.variable.number) {\n"
    "    corvantis.statement.if (n < 1) {\n"
    "        corvantis.return(n)\n"
    "        {then}\n"
    "    }\n"
    "    corvantis.return(f(n - 1) + 1)\n"
    "}\n"
    "corvantis.console.display(f(6))\n",
    // An operator returned from the block; the condition fails first.
    "corvantis.capsule g(corvantis.variable.number n) "
    "corvantis.returns(corvantis.variable.number) {\n"
    "    corvantis.variable.number m = n * 2\n"
    "    corvantis.statement.if (m > 7) {\n"
    "        corvantis.return(m - n)\n"
    "        {then}\n"
    "    }\n"
    "    corvantis.return(g(n + 1))\n"
    "}\n"
    "corvantis.console.display(g(1))\n",
    // A list local returned, then changed by its caller: the callee's cell
    // gave it up, and the list it was copied from is untouched.
    "corvantis.capsule h(corvantis.container.list<corvantis.variable.number> xs) "
    "corvantis.returns(corvantis.container.list<corvantis.variable.number>) {\n"
    "    corvantis.container.list<corvantis.variable.number> ys = xs\n"
    "    ys.append(xs.length())\n"
    "    corvantis.statement.if (ys.length() > 3) {\n"
    "        corvantis.return(ys)\n"
    "        {then}\n"
    "    }\n"
    "    corvantis.return(h(ys))\n"
    "}\n"
    "corvantis.container.list<corvantis.variable.number> a\n"
    "a.append(7)\n"
    "corvantis.container.list<corvantis.variable.number> b = h(a)\n"
    "b.append(3)\n"
    "corvantis.console.display(a)\n"
    "corvantis.console.display(b)\n"
    "corvantis.console.display(h(b))\n",
    // A display, a declaration, and a branch with an else.
    "corvantis.capsule k(corvantis.variable.number n) "
    "corvantis.returns(corvantis.variable.number) {\n"
    "    corvantis.console.display(n)\n"
    "    corvantis.statement.if (n > 0) {\n"
    "        corvantis.variable.number below = k(n - 1)\n"
    "        corvantis.return(below + n)\n"
    "    } corvantis.statement.else {\n"
    "        corvantis.return(0)\n"
    "        {then}\n"
    "    }\n"
    "}\n"
    "corvantis.console.display(k(4))\n",
    // Statements nested deeper than any expression around them, so that the
    // limit can fall on a statement rather than on an operand.
    "corvantis.capsule d(corvantis.variable.number n) "
    "corvantis.returns(corvantis.variable.number) {\n"
    "    corvantis.statement.if (n > 0) {\n"
    "        {{{{{\n"
    "            corvantis.return(d(n - 1) + 1)\n"
    "        }}}}}\n"
    "    }\n"
    "    corvantis.return(n)\n"
    "    {then}\n"
    "}\n"
    "corvantis.console.display(d(5))\n",
};

// The unreached blocks nest deeper than any limit below, and the budget runs
// stay under a limit the programs never reach.
constexpr int kNest = 90;
constexpr unsigned kDeepestLimit = 60;
constexpr unsigned kBudgetLimit = 80;

std::string with(std::string text, const std::string& then) {
    return text.replace(text.find("{then}"), 6, then);
}

TEST(ReturnPaths, StopWhereEveryCheckedStatementWould) {
    for (const char* program : kPrograms) {
        std::string quick = with(program, "");
        std::string checked = with(program, std::string(kNest, '{') + std::string(kNest, '}'));
        // Unlimited first: the programs run to the end and print.
        Outcome whole = run(quick, kBudgetLimit, 0);
        EXPECT_EQ(whole.error, "") << quick;
        EXPECT_NE(whole.output, "") << quick;
        EXPECT_EQ(whole.output, run(checked, kBudgetLimit, 0).output) << quick;
        bool depth_tripped = false, budget_tripped = false;
        for (unsigned depth = 1; depth <= kDeepestLimit; ++depth) {
            Outcome a = run(quick, depth, 0), b = run(checked, depth, 0);
            EXPECT_EQ(a.error, b.error) << "max_depth " << depth << "\n" << quick;
            EXPECT_EQ(a.output, b.output) << "max_depth " << depth << "\n" << quick;
            depth_tripped = depth_tripped || !a.error.empty();
        }
        for (uint64_t steps = 1; steps <= 60; ++steps) {
            Outcome a = run(quick, kBudgetLimit, steps), b = run(checked, kBudgetLimit, steps);
            EXPECT_EQ(a.error, b.error) << "budget " << steps << "\n" << quick;
            EXPECT_EQ(a.output, b.output) << "budget " << steps << "\n" << quick;
            budget_tripped = budget_tripped || !a.error.empty();
        }
        // The ranges reach the limits, so the comparisons above saw them.
        EXPECT_TRUE(depth_tripped && budget_tripped) << quick;
    }
}

// Where the limit falls on a statement nested deeper than any operand before
// it, that statement reports it, whether or not its body was entered far
// enough from the limit to skip the checks of the statements above it.
TEST(ReturnPaths, DeepStatementsStillMeetTheLimit) {
    const std::string program = with(kPrograms[4], "");
    struct Row {
        unsigned depth;
        const char* at;  // line:column of the statement
    };
    const Row rows[] = {{4, "2:4"},   {7, "3:9"},   {10, "3:12"},
                        {11, "4:12"}, {22, "4:12"}, {29, "3:9"}};
    for (const Row& row : rows) {
        EXPECT_EQ(run(program, row.depth, 0).error,
                  "corvantis stack overflow (corvantis.library.system.max_depth = " +
                      std::to_string(row.depth) + ") at " + row.at)
            << row.depth;
    }
}

// Operators over locals and literals whose operands are all whole numbers are
// worked out in 64 bits at once; with a decimal among the operands, each
// operator and operand takes its own step and check. The first value of s ends
// its line, so every span after it is the same in both forms.
TEST(ReturnPaths, WholeArithmeticStopsWhereEachStepWould) {
    auto program = [](const char* start) {
        return std::string(
                   "corvantis.capsule t(corvantis.variable.number n) "
                   "corvantis.returns(corvantis.variable.number) {\n"
                   "    corvantis.variable.number s = ") +
               start +
               "\n"
               "    corvantis.statement.for (corvantis.variable.number i = 0; i < 2; i = i + 1) {\n"
               "        s = s + i * 2 + n % 3 - 1\n"
               "    }\n"
               "    corvantis.statement.if (s * 2 - n < s * s + n * 3) {\n"
               "        corvantis.return(t(n - 1) + s * s - n * 2)\n"
               "    }\n"
               "    corvantis.return(s * 2 + n)\n"
               "}\n"
               "corvantis.console.display(t(4))\n";
    };
    const std::string whole = program("0"), decimal = program("0.5");
    bool tripped = false;
    for (unsigned depth = 1; depth <= kDeepestLimit; ++depth) {
        Outcome a = run(whole, depth, 0), b = run(decimal, depth, 0);
        EXPECT_EQ(a.error, b.error) << "max_depth " << depth;
        tripped = tripped || !a.error.empty();
    }
    EXPECT_TRUE(tripped);
    // Past every limit above, both run to the end.
    EXPECT_EQ(run(whole, kBudgetLimit, 0).error, "");
    EXPECT_EQ(run(decimal, kBudgetLimit, 0).error, "");
}

}  // namespace
}  // namespace corvantis
