// The run functions below the command line: prompt lines with their echo, the
// library namespace they share, the settings each run takes as it starts, and
// the images kept for instances that outlive their run.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/interp.h"
#include "front/corvantis_string.h"
#include "runtime/console.h"
#include "runtime/library.h"

namespace corvantis {
namespace {

// A number setting for the runs of one test, put back to its default after.
class Setting {
  public:
    Setting(const char* name, long long value) : name(name) {
        Library::instance().set("system", name, Value(Number(value)));
    }
    ~Setting() { Library::instance().set("system", name, Value()); }

  private:
    const char* name;
};

std::string echo(const std::string& line) {
    RunResult r = eval_line(line, nullptr);
    EXPECT_TRUE(r.ok) << line << "\n" << r.output;
    return r.output;
}

TEST(PromptLine, EchoesValuesButNotNil) {
    struct Row {
        const char* line;
        const char* shown;
    };
    const Row rows[] = {
        {"1 + 1", "2\n"},
        {"\"a\" + 1.50", "a1.5\n"},
        {"(corvantis)", ""},
        {"corvantis.console.display(7)", "7\n"},
        {"corvantis.variable.number unused = 3", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(echo(row.line), row.shown) << row.line;
}

TEST(PromptLine, ShowsAListOneElementALine) {
    Library::instance().set("main", "prompt_words",
                            Value(make_list_body({make_value(encode_raw("no-such-file-1")),
                                                  make_value(encode_raw("no-such-file-2"))})));
    EXPECT_EQ(echo("prompt_words"), "no-such-file-1\nno-such-file-2\n");
    echo("corvantis.container.list<corvantis.variable.number> prompt_empty");
    EXPECT_EQ(echo("prompt_empty"), "[]\n");
}

TEST(PromptLine, SeesTheVariablesOfEarlierLines) {
    echo("corvantis.variable.number prompt_x = 41");
    EXPECT_EQ(echo("prompt_x + 1"), "42\n");
    echo("prompt_x = prompt_x * 2");
    EXPECT_EQ(echo("corvantis.library.main.prompt_x"), "82\n");
}

TEST(PromptLine, AcknowledgesThePaceOnTheConsole) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        Console console(out);
        EXPECT_TRUE(eval_line("corvantis.console.display(100ms)", &console).ok);
        EXPECT_EQ(console.pace(), 100000000);
        EXPECT_TRUE(eval_line("corvantis.console.display(0ms)", &console).ok);
        EXPECT_EQ(console.pace(), 0);
        RunResult r = run_source("corvantis.console.display(5ms)", "main", false, &console);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(console.pace(), 5000000);
        console.pace(0);
    }
    std::rewind(out);
    char buffer[256] = {};
    size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
    std::fclose(out);
    EXPECT_EQ(std::string(buffer, n), "display paced: 100ms between lines\ndisplay paced: off\n");
}

TEST(FileRun, CollectsDisplayedTextBeforeTheErrorsWithoutAConsole) {
    RunResult r =
        run_program("corvantis.console.display(\"shown\")\ncorvantis.console.display(1 / 0)\n",
                    {"p.corv"}, "p.corv", nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output,
              "shown\n"
              "corvantis: division by zero (p.corv:2)\n"
              "    corvantis.console.display(1 / 0)\n"
              "                              ^\n");
}

TEST(FileRun, TakesTheDivisionDigitsInForceWhenItStarts) {
    Setting digits("division_digits", 5);
    EXPECT_EQ(echo("2 / 3"), "0.66667\n");
}

// However high system.max_depth is set, it is cut to what the stack allows, and
// a recursion without end stops there with a message instead of a crash.
TEST(FileRun, RunawayRecursionStopsAtTheDepthCap) {
    Setting depth("max_depth", 1000000);
    RunResult r = run_program(
        "corvantis.capsule f(corvantis.variable.number n) {\n"
        "    corvantis.return(f(n + 1))\n"
        "}\n"
        "f(0)\n",
        {"deep.corv"}, "deep.corv", nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 1);
    std::string cap = "max_depth (" + std::to_string(max_max_depth()) + ")";
    EXPECT_NE(r.output.find(cap), std::string::npos) << r.output;
}

// A configured limit is the one a recursion stops at, and the message names
// it, whichever kind of node reaches the limit first: a statement, an
// expression inside a capsule, or a construction.
TEST(FileRun, RecursionStopsAtTheConfiguredDepth) {
    Setting depth("max_depth", 137);
    struct Row {
        const char* program;
        const char* message;
    };
    const Row rows[] = {
        {"corvantis.capsule f() {\n"
         "    f()\n"
         "}\n"
         "f()\n",
         "corvantis: corvantis stack overflow (corvantis.library.system.max_depth = 137) "
         "(deep.corv:1)\n"},
        {"corvantis.capsule f(corvantis.variable.number n) corvantis.returns("
         "corvantis.variable.number) {\n"
         "    corvantis.return(f(n + 1))\n"
         "}\n"
         "f(0)\n",
         "corvantis: expression nests deeper than corvantis.library.system.max_depth (137) "
         "(deep.corv:2)\n"},
        {"corvantis.spacesuit node() {\n"
         "    corvantis.public {\n"
         "        node() {\n"
         "            node next = node()\n"
         "        }\n"
         "    }\n"
         "}\n"
         "node n\n",
         "corvantis: constructing node nests deeper than corvantis.library.system.max_depth "
         "(137) (deep.corv:4)\n"},
    };
    for (const Row& row : rows) {
        RunResult r = run_program(row.program, {"deep.corv"}, "deep.corv", nullptr);
        EXPECT_EQ(r.status, 1) << row.program;
        EXPECT_EQ(r.output.substr(0, r.output.find('\n') + 1), row.message) << r.output;
    }
}

// An instance kept in a library variable still runs its spacesuit's capsules
// in later runs: the image that declared it must outlive its own run.
TEST(FileRun, KeepsTheImageOfAnInstanceThatOutlivesItsRun) {
    RunResult first = run_source(
        "corvantis.spacesuit tally() {\n"
        "    corvantis.protected {\n"
        "        corvantis.variable.number count\n"
        "    }\n"
        "    corvantis.public {\n"
        "        corvantis.capsule bump() corvantis.returns(corvantis.variable.number) {\n"
        "            count = count + 1\n"
        "            corvantis.return(count)\n"
        "        }\n"
        "    }\n"
        "}\n"
        "tally kept_tally\n",
        "main", false, nullptr);
    ASSERT_TRUE(first.ok) << first.output;
    EXPECT_EQ(echo("kept_tally.bump()"), "1\n");
    EXPECT_EQ(echo("kept_tally.bump()"), "2\n");
}

}  // namespace
}  // namespace corvantis
