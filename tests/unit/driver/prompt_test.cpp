// The prompt's own words: ways out, run commands with their quoting, the
// library commands, the prompt's colours, and an interrupted evaluation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/interp.h"
#include "driver/repl.h"
#include "runtime/interrupt.h"
#include "runtime/library.h"

namespace corvantis {
namespace {

// Feeds the prompt's own commands to the functions that interpret them, without a prompt running,
// mostly through tables of a typed line and its expected result. Leaving, run commands and colours
// are worked out from their arguments alone, so the order of those rows does not matter. The
// library commands and the interrupt test work on state shared by the whole process: a :set must
// come before the :get that reads it, and the interrupt flag must be down again before another
// line is evaluated.
TEST(WayOut, EndsThePromptWithItsStatus) {
    struct Row {
        const char* line;
        bool leaves;
        int status;
    };
    // A status keeps only its low eight bits: 300 gives 300 - 256 = 44, and 256 gives 0. The
    // largest 64-bit number ends in eight set bits, hence 255, and a number too big for 64 bits
    // gives 255 too. Blanks between digits are skipped, so "( 4 2 )" is 42. An argument with a
    // sign or a name still leaves, with status 0.
    const Row rows[] = {
        {"exit", true, 0},
        {" \texit \t", true, 0},
        {"quit()", true, 0},
        {"exit()", true, 0},
        {"corvantis.return", true, 0},
        {"corvantis.return()", true, 0},
        {"corvantis.return(42)", true, 42},
        {"corvantis.return( 4 2 )", true, 42},
        {"corvantis.return(300)", true, 44},
        {"corvantis.return(256)", true, 0},
        {"corvantis.return(9223372036854775807)", true, 255},
        {"corvantis.return(99999999999999999999)", true, 255},
        {"corvantis.return(-1)", true, 0},
        {"corvantis.return(+1)", true, 0},
        {"corvantis.return(x)", true, 0},
        {"exit now", false, 0},
        {"exit ()", false, 0},
        {"Exit", false, 0},
        {"corvantis.return 5", false, 0},
        {"corvantis.returned", false, 0},
        {"corvantis.return(1", false, 0},
    };
    for (const Row& row : rows) {
        // No row expects -1, so a line that leaves without setting the status is caught.
        int status = -1;
        EXPECT_EQ(way_out(row.line, status), row.leaves) << row.line;
        if (row.leaves) {
            EXPECT_EQ(status, row.status) << row.line;
        }
    }
}

TEST(RunCommand, SplitsArgumentsWithQuotes) {
    struct Row {
        const char* line;
        std::vector<std::string> words;  // file, then the arguments
    };
    const Row rows[] = {
        {"run prog.corv", {"prog.corv"}},
        {"  interpret\tprog.corv  a   b ", {"prog.corv", "a", "b"}},
        {"--run \"my prog.corv\" 'one arg' two", {"my prog.corv", "one arg", "two"}},
        {"run ab\"c d\"", {"abc d"}},
        {"run f \"\" ''", {"f", "", ""}},
        {"run f \"it's\" '\"'", {"f", "it's", "\""}},
        {"run f a\\ b", {"f", "a\\", "b"}},
    };
    for (const Row& row : rows) {
        RunCommand command = parse_run_command(row.line);
        // Stops at the first line that is not taken as a run command, since its words would mean
        // nothing.
        ASSERT_TRUE(command.is_run) << row.line;
        EXPECT_EQ(command.message, "") << row.line;
        std::vector<std::string> words{command.file};
        words.insert(words.end(), command.args.begin(), command.args.end());
        EXPECT_EQ(words, row.words) << row.line;
    }
}

// A run command that is written wrongly still has is_run set and carries a message, so it can be
// told apart from a line meant for the language, which has neither. The message repeats the run
// word that was typed. The word must match whole and in lower case.
TEST(RunCommand, ReportsUsageAndOpenQuotes) {
    struct Row {
        const char* line;
        bool is_run;
        const char* message;
    };
    const Row rows[] = {
        {"run", true, "usage: run <file> [args]\n"},
        {" interpret  ", true, "usage: interpret <file> [args]\n"},
        {"--run", true, "usage: --run <file> [args]\n"},
        {"run \"prog.corv", true, "corvantis: unterminated quote in run\n"},
        {"interpret f 'a", true, "corvantis: unterminated quote in interpret\n"},
        {"running f", false, ""},
        {"Run f", false, ""},
        {"", false, ""},
        {"x = run", false, ""},
    };
    for (const Row& row : rows) {
        RunCommand command = parse_run_command(row.line);
        EXPECT_EQ(command.is_run, row.is_run) << row.line;
        EXPECT_EQ(command.message, row.message) << row.line;
    }
}

// Without a terminal the prompt is plain, whatever the variables say. On a terminal, no_color
// turns colours off only when it is not empty, and it wins over corv_term. corv_term counts as
// soon as it is set, even to an empty string, and then selects the 24-bit colours.
TEST(PromptColours, FollowTheTerminalAndTheEnvironment) {
    struct Row {
        bool terminal;
        const char* no_color;
        const char* corv_term;
        const char* prompt;
    };
    const Row rows[] = {
        {true, nullptr, nullptr, "\x1b[1mops\x1b[0m, /srv\x1b[0m: "},
        {true, "", nullptr, "\x1b[1mops\x1b[0m, /srv\x1b[0m: "},
        {true, nullptr, "1", "\x1b[1;38;2;255;255;255mops\x1b[0m, \x1b[1;38;2;0;0;0m/srv\x1b[0m: "},
        {true, nullptr, "", "\x1b[1;38;2;255;255;255mops\x1b[0m, \x1b[1;38;2;0;0;0m/srv\x1b[0m: "},
        {true, "1", "1", "ops, /srv: "},
        {false, nullptr, "1", "ops, /srv: "},
        {false, "", nullptr, "ops, /srv: "},
    };
    for (const Row& row : rows) {
        PromptColours colours = prompt_colours(row.terminal, row.no_color, row.corv_term);
        EXPECT_EQ(prompt_text(colours, "ops", "/srv"), row.prompt);
    }
}

TEST(LibraryCommand, SetGetAndReport) {
    struct Row {
        const char* line;
        const char* printed;
    };
    // The rows run in order, each :get reading what an earlier :set stored. Values are read by
    // kind, so 1.50 comes back as the number 1.5. In a string the blanks before the value are
    // dropped but those inside and after it stay, and a typed backslash and n become a line break.
    // A null `printed` means that the output is not compared.
    const Row rows[] = {
        {":set cmdtest.n 1.50", ""},
        {":get cmdtest.n", "1.5\n"},
        {":set cmdtest.s   two  words ", ""},
        {":get corvantis.library.cmdtest.s", "two  words \n"},
        {":set cmdtest.b false", ""},
        {":get cmdtest.b", "false\n"},
        {":set cmdtest.z nil", ""},
        {":get cmdtest.z", "nil\n"},
        {":set cmdtest.e a\\nb", ""},
        {":get cmdtest.e", "a\nb\n"},
        {":set cmdtest.x", "usage: :set <function>.<var> <value>\n"},
        {":set", "usage: :set <function>.<var> <value>\n"},
        {":set x 1", "corvantis: bad path (want <function>.<var>): x\n"},
        {":set .x 1", "corvantis: bad path (want <function>.<var>): .x\n"},
        {":get cmdtest.none", "corvantis: no such variable: cmdtest.none\n"},
        {":get a.b.c", "corvantis: no such variable: a.b.c\n"},
        {":vars\tx", nullptr},
        {":varsx", "corvantis: unknown command :varsx (have :set, :get, :vars)\n"},
        {":", "corvantis: unknown command : (have :set, :get, :vars)\n"},
    };
    for (const Row& row : rows) {
        std::string printed = library_command(row.line);
        if (row.printed) {
            EXPECT_EQ(printed, row.printed) << row.line;
        }
    }
    std::string vars = library_command(":vars");
    // The names come out sorted, not in the order they were set. The block is searched for within
    // the output because other tests may have left variables in the same library. There is no
    // cmdtest.x between s and z: the :set without a value stored nothing.
    EXPECT_NE(vars.find("corvantis.library.cmdtest.b = false\n"
                        "corvantis.library.cmdtest.e = a\nb\n"
                        "corvantis.library.cmdtest.n = 1.5\n"
                        "corvantis.library.cmdtest.s = two  words \n"
                        "corvantis.library.cmdtest.z = nil\n"),
              std::string::npos)
        << vars;
}

// The flag the prompt raises on Ctrl-C stops the evaluation at its next
// statement, with a one-line report and the variables as they stood.
TEST(Interrupt, StopsTheRunningLine) {
    ASSERT_TRUE(eval_line("corvantis.variable.number before_stop = 3", nullptr).ok);
    // Raised before the evaluation starts, so the line is stopped at its first statement without
    // any signal or timing.
    interrupt_flag.store(true);
    RunResult r = eval_line("corvantis.variable.number after_stop = 4", nullptr);
    // The flag belongs to the whole process; if it were still up, the later evaluation of
    // before_stop would be stopped as well.
    take_interrupt();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.interrupted);
    // 130 is the shell convention for a program ended by Ctrl-C: 128 plus the signal number 2.
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(r.output, "corvantis: interrupted (line 1)\n");
    // The stop comes before the statement takes effect, so its variable must not exist.
    EXPECT_FALSE(Library::instance().get("main", "after_stop"));
    RunResult next = eval_line("before_stop", nullptr);
    EXPECT_TRUE(next.ok);
    EXPECT_FALSE(next.interrupted);
    EXPECT_EQ(next.output, "3\n");
}

}  // namespace
}  // namespace corvantis
