// A long chain of spacesuits, each inheriting from the one before and adding a
// field and a method: every inherited field, method, override and constructor
// must still be found from the end of the chain.
#include <gtest/gtest.h>

#include <string>

#include "driver/interp.h"

namespace corvantis {
namespace {

constexpr int kChain = 4000;

// A prefix and a number. Built by appending: GCC 12 warns falsely (-Wrestrict)
// on a literal + std::to_string(...) temporary.
std::string numbered(const char* prefix, int i) {
    std::string text = prefix;
    text += std::to_string(i);
    return text;
}

std::string suit(int i) {
    return numbered("s", i);
}

// Level i declares field f<i> = f<i-1> + 1 and method m<i>; every thousandth
// level overrides who(); level 0 and the last level have constructors.
std::string chain_program() {
    std::string text =
        "corvantis.spacesuit s0() {\n"
        "    corvantis.public {\n"
        "        corvantis.variable.number f0 = 0\n"
        "        s0() {\n"
        "            corvantis.console.display(\"s0 built\")\n"
        "        }\n"
        "        corvantis.capsule who() corvantis.returns(corvantis.variable.string) {\n"
        "            corvantis.return(\"s0\")\n"
        "        }\n"
        "    }\n"
        "}\n";
    for (int i = 1; i < kChain; ++i) {
        std::string f = numbered("f", i);
        text += "corvantis.spacesuit " + suit(i) + "(" + suit(i - 1) + ") {\n";
        text += "    corvantis.public {\n";
        text +=
            "        corvantis.variable.number " + f + " = f" + std::to_string(i - 1) + " + 1\n";
        text += "        corvantis.capsule m" + std::to_string(i) +
                "() corvantis.returns(corvantis.variable.number) {\n";
        text += "            corvantis.return(" + f + " + f0)\n        }\n";
        if (i % 1000 == 0) {
            text +=
                "        corvantis.capsule who() corvantis.returns(corvantis.variable.string) {\n";
            text += "            corvantis.return(\"" + suit(i) + "\")\n        }\n";
        }
        if (i == kChain - 1) {
            text += "        " + suit(i) + "() {\n";
            text += "            corvantis.console.display(\"" + suit(i) + " built\")\n        }\n";
        }
        text += "    }\n}\n";
    }
    text += suit(kChain - 1) + " leaf\n";
    text += "corvantis.console.display(leaf.m1())\n";
    text += "corvantis.console.display(leaf.m" + std::to_string(kChain - 1) + "())\n";
    text += "corvantis.console.display(leaf.who())\n";
    text += suit(1500) + " middle\n";
    text += "corvantis.console.display(middle.who())\n";
    text += "corvantis.console.display(middle.m1500())\n";
    return text;
}

TEST(InheritanceChain, FourThousandDeepResolvesAndRuns) {
    RunResult r = run_program(chain_program(), {"chain.corv"}, "chain.corv", nullptr);
    EXPECT_EQ(r.output,
              "s0 built\n"
              "s3999 built\n"
              "1\n"
              "3999\n"
              "s3000\n"
              "s0 built\n"
              "s1000\n"
              "1500\n");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace corvantis
