// xs.append(i) on a local list of numbers, with i a whole number only its
// local holds, is taken on a short path of its own; any other item takes the
// general one. Under any nesting limit and any statement budget, a program
// must stop at the same node with the same message, and print the same,
// whichever path its appends take. The second form of the program below
// makes its later appends take the general path by letting another local
// share i's value.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "limited_run.h"

namespace corvantis {
namespace {

using Outcome = LimitedOutcome;
constexpr auto run = &run_limited;

// `{kept}` is 0 in the short form and i in the general one: the same length,
// so that every error is found at the same offset in both.
const char* const kProgram =
    "corvantis.capsule f(corvantis.variable.number n) "
    "corvantis.returns(corvantis.container.list<corvantis.variable.number>) {\n"
    "    corvantis.container.list<corvantis.variable.number> xs\n"
    "    corvantis.variable.number i = n + 5000\n"
    "    xs.append(i)\n"
    "    i = i + 1\n"
    "    corvantis.variable.number kept = {kept}\n"
    "    xs.append(i)\n"
    "    corvantis.statement.if (n > 0) {\n"
    "        corvantis.container.list<corvantis.variable.number> below = f(n - 1)\n"
    "        xs.append(below.length() + kept * 0)\n"
    "        {{{{{\n"
    "            xs.append(i)\n"
    "        }}}}}\n"
    "    }\n"
    "    corvantis.return(xs)\n"
    "}\n"
    "corvantis.console.display(f(5))\n";

constexpr unsigned kBudgetLimit = 80;

std::string with(const std::string& kept) {
    std::string text = kProgram;
    return text.replace(text.find("{kept}"), 6, kept);
}

TEST(AppendPaths, StopWhereTheGeneralPathWould) {
    std::string quick = with("0"), general = with("i");
    Outcome whole = run(quick, kBudgetLimit, 0);
    EXPECT_EQ(whole.error, "");
    EXPECT_EQ(whole.output, "[5005, 5006, 4, 5006]\n");
    bool depth_tripped = false, budget_tripped = false;
    for (unsigned depth = 1; depth <= 60; ++depth) {
        Outcome a = run(quick, depth, 0), b = run(general, depth, 0);
        EXPECT_EQ(a.error, b.error) << "max_depth " << depth;
        EXPECT_EQ(a.output, b.output) << "max_depth " << depth;
        depth_tripped = depth_tripped || !a.error.empty();
    }
    for (uint64_t steps = 1; steps <= 80; ++steps) {
        Outcome a = run(quick, kBudgetLimit, steps), b = run(general, kBudgetLimit, steps);
        EXPECT_EQ(a.error, b.error) << "budget " << steps;
        EXPECT_EQ(a.output, b.output) << "budget " << steps;
        budget_tripped = budget_tripped || !a.error.empty();
    }
    EXPECT_TRUE(depth_tripped && budget_tripped);
}

}  // namespace
}  // namespace corvantis
