// The compiled records against the tree walker they stand in for: under every
// nesting limit and statement budget, a program must print the same and stop
// at the same node with the same message on both. The programs lean on the
// reads and operators most recently given records of their own (indexing of
// lists, strings and maps, unary operators, module constants), in capsules
// and at the top level, with operands that call capsules.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "limited_run.h"

namespace corvantis {
namespace {

const char* const kPrograms[] = {
    "corvantis.capsule pick(corvantis.container.list<corvantis.variable.number> xs, "
    "corvantis.variable.number i) corvantis.returns(corvantis.variable.number) {\n"
    "    corvantis.statement.if (!(i < xs.length())) {\n"
    "        corvantis.return(-xs[-1])\n"
    "    }\n"
    "    corvantis.return(xs[i] + xs[(i + 1) % xs.length()] * -(xs[0] - 1))\n"
    "}\n"
    "corvantis.container.list<corvantis.variable.number> ys\n"
    "corvantis.statement.for (corvantis.variable.number i = 0; i < 6; i = i + 1) {\n"
    "    ys.append(i * i)\n"
    "    corvantis.console.display(pick(ys, i) + pick(ys, pick(ys, 0)))\n"
    "}\n"
    // Ends on an index outside the list, found inside the index's operand.
    "corvantis.console.display(ys[pick(ys, 2) - 1])\n",

    "corvantis.capsule word(corvantis.variable.string s, corvantis.variable.number n) "
    "corvantis.returns(corvantis.variable.string) {\n"
    "    corvantis.statement.if (n >= s.length()) {\n"
    "        corvantis.return(s[-1])\n"
    "    }\n"
    "    corvantis.container.map<corvantis.variable.string, corvantis.variable.bool> seen\n"
    "    seen.set(s[0], corvantis.bool.true)\n"
    "    seen.set(s[n % s.length()], !seen.has(s[-1]))\n"
    "    corvantis.statement.if (seen[s[n % s.length()]] == corvantis.bool.false) {\n"
    "        corvantis.return(s[-n])\n"
    "    }\n"
    "    corvantis.return(s[n] + word(s, n + 1))\n"
    "}\n"
    "corvantis.console.display(word(\"abcdefg\", 1))\n"
    "corvantis.console.display(word(\"xyz\", 5))\n",
};

constexpr unsigned kDeepestLimit = 40;
constexpr uint64_t kBudgetLimit = 80;

TEST(ReferencePath, CompiledStopsWhereTheWalkerStops) {
    for (const char* program : kPrograms) {
        LimitedOutcome whole = run_limited(program, 0, 0);
        LimitedOutcome walked = run_limited_as(program, 0, 0, true);
        EXPECT_NE(whole.output, "") << program;
        EXPECT_EQ(whole.output, walked.output) << program;
        EXPECT_EQ(whole.error, walked.error) << program;
        bool depth_tripped = false, budget_tripped = false;
        for (unsigned depth = 1; depth <= kDeepestLimit; ++depth) {
            LimitedOutcome a = run_limited(program, depth, 0);
            LimitedOutcome b = run_limited_as(program, depth, 0, true);
            EXPECT_EQ(a.error, b.error) << "max_depth " << depth << "\n" << program;
            EXPECT_EQ(a.output, b.output) << "max_depth " << depth << "\n" << program;
            depth_tripped = depth_tripped || !a.error.empty();
        }
        for (uint64_t steps = 1; steps <= kBudgetLimit; ++steps) {
            LimitedOutcome a = run_limited(program, 0, steps);
            LimitedOutcome b = run_limited_as(program, 0, steps, true);
            EXPECT_EQ(a.error, b.error) << "budget " << steps << "\n" << program;
            EXPECT_EQ(a.output, b.output) << "budget " << steps << "\n" << program;
            budget_tripped = budget_tripped || !a.error.empty();
        }
        EXPECT_TRUE(depth_tripped && budget_tripped) << program;
    }
}

}  // namespace
}  // namespace corvantis
