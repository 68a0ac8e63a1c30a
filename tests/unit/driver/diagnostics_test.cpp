/*
 * Pins the exact text format_error renders for parse, evaluation and resolve errors, and the bare
 * block from caret_block. Each test builds a SourceMap from literal text, passes a span of start
 * and end byte offsets, line number and file index, and compares the whole string, spaces and
 * newlines included. Parse errors are table driven, one test body serving all rows; they show a
 * line-number gutter and tildes, while the other kinds show a four-space indent and a single
 * caret. Most offsets are counted by hand, so changing a source text means recounting its span.
 */
#include "driver/diagnostics.h"

#include <gtest/gtest.h>

#include <string>

namespace corvantis {
namespace {

// An index beyond the files the tests register, which are numbered from 0 and never more than two.
constexpr uint32_t kUnknownFile = 7;

// One row of the table. The name becomes the test's suffix, so it must be unique and made of
// characters GoogleTest accepts in a test name.
struct ParseCase {
    const char* name;
    std::string text;
    std::string path;
    Span span;
    std::string expected;
};

class ParseLayout : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseLayout, RendersGutterCaretAndTildes) {
    const ParseCase& c = GetParam();
    SourceMap sources(c.text, c.path);
    // The message is the same in every row, so a difference in output comes from the text, the
    // path or the span.
    EXPECT_EQ(format_error(ParseError{"bad thing", c.span}, sources), c.expected);
}

const std::string kTwelveLines = std::string(11, '\n') + "x = abc\n";
const std::string kHundredLines = std::string(99, '\n') + "y\n";

// The rows vary gutter width, span length and spans that don't fit the text. A span of n bytes
// within its line shows a caret and n - 1 tildes, while an empty or reversed one keeps the caret
// alone. A start past the end moves back to the end: offset 9 in the five-byte "ab\ncd" puts the
// caret at column 2, just after "cd". With an empty path or an unknown file the header says "line
// N", and for the unknown file N is the span's own line number, 4, as there is no text to count
// in.
INSTANTIATE_TEST_SUITE_P(
    Diagnostics, ParseLayout,
    testing::Values(ParseCase{"TwoDigitLineWithTildes",
                              kTwelveLines,
                              "demo.corv",
                              {15, 18, 12, 0},
                              "corvantis: demo.corv:12: bad thing\n"
                              " 12 | x = abc\n"
                              "    |     ^~~\n"},
                    ParseCase{"OneDigitLineColumnZero",
                              "abc",
                              "a.corv",
                              {0, 1, 1, 0},
                              "corvantis: a.corv:1: bad thing\n"
                              " 1 | abc\n"
                              "   | ^\n"},
                    ParseCase{"ThreeDigitLine",
                              kHundredLines,
                              "a.corv",
                              {99, 100, 100, 0},
                              "corvantis: a.corv:100: bad thing\n"
                              " 100 | y\n"
                              "     | ^\n"},
                    ParseCase{"TwoByteSpanGetsOneTilde",
                              "ab",
                              "a.corv",
                              {0, 2, 1, 0},
                              "corvantis: a.corv:1: bad thing\n"
                              " 1 | ab\n"
                              "   | ^~\n"},
                    ParseCase{"EmptySpanGetsNoTildes",
                              "abc",
                              "a.corv",
                              {1, 1, 1, 0},
                              "corvantis: a.corv:1: bad thing\n"
                              " 1 | abc\n"
                              "   |  ^\n"},
                    ParseCase{"ReversedSpanGetsNoTildes",
                              "abc",
                              "a.corv",
                              {2, 0, 1, 0},
                              "corvantis: a.corv:1: bad thing\n"
                              " 1 | abc\n"
                              "   |   ^\n"},
                    // The underline stops with the line even when the span runs on into the
                    // next one; only the first line of the span is shown.
                    ParseCase{"SpanPastTheLineIsCutAtTheLine",
                              "ab\ncd\n",
                              "a.corv",
                              {1, 6, 1, 0},
                              "corvantis: a.corv:1: bad thing\n"
                              " 1 | ab\n"
                              "   |  ^~\n"},
                    ParseCase{"StartPastTheEndIsClampedToTheLastLine",
                              "ab\ncd",
                              "a.corv",
                              {9, 12, 2, 0},
                              "corvantis: a.corv:2: bad thing\n"
                              " 2 | cd\n"
                              "   |   ^\n"},
                    ParseCase{"StartAtTheEndAfterANewlineShowsTheEmptyLastLine",
                              "ab\n",
                              "a.corv",
                              {3, 3, 2, 0},
                              "corvantis: a.corv:2: bad thing\n"
                              " 2 | \n"
                              "   | ^\n"},
                    ParseCase{"PromptLineHasNoPath",
                              "x y",
                              "",
                              {2, 3, 1, 0},
                              "corvantis: line 1: bad thing\n"
                              " 1 | x y\n"
                              "   |   ^\n"},
                    ParseCase{"UnknownFileGivesAnEmptyLine",
                              "abc",
                              "a.corv",
                              {1, 3, 4, kUnknownFile},
                              "corvantis: line 4: bad thing\n"
                              " 4 | \n"
                              "   | ^\n"},
                    // Bytes are shown as they are: the carriage return stays in the line and a
                    // tab counts as one column.
                    ParseCase{"CarriageReturnAndTabKept",
                              "a\r\n\tb = 1\r\n",
                              "a.corv",
                              {4, 5, 2, 0},
                              "corvantis: a.corv:2: bad thing\n"
                              " 2 | \tb = 1\r\n"
                              "   |  ^\n"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// The source line keeps its own four spaces after the block's four. The caret follows 34 columns:
// those eight plus the 26 characters of "corvantis.console.display(". The span is five bytes long,
// yet no tildes follow.
TEST(Diagnostics, EvalErrorPointsAtTheSpanStartWithOneCaret) {
    std::string text =
        "corvantis.capsule corvantis.main() {\n"
        "  x\n"
        "    corvantis.console.display(1 / 0)\n"
        "}\n";
    SourceMap sources(text, "demo.corv");
    // The offset is searched for, but the line number 3 in the span is written by hand and must
    // follow the text if lines are added above.
    uint64_t one = text.find("1 / 0");
    EvalError error{"division by zero", {one, one + 5, 3, 0}};
    EXPECT_EQ(format_error(error, sources),
              "corvantis: division by zero (demo.corv:3)\n"
              "        corvantis.console.display(1 / 0)\n"
              "                                  ^\n");
}

// Renders the same error without and then with a note, to show that a note only appends a second
// block and leaves the first unchanged.
TEST(Diagnostics, ResolveErrorShowsItsNoteInTheSameForm) {
    SourceMap sources("a\nbb cc\n", "main.corv");
    sources.add("zz", "");
    // An empty note adds nothing to the output, so the span beside it can stay zeroed.
    ResolveError plain{"first", {5, 7, 2, 0}, "", {}};
    std::string without = format_error(plain, sources);
    EXPECT_EQ(without,
              "corvantis: first (main.corv:2)\n"
              "    bb cc\n"
              "       ^\n");

    // The note's span starts at offset 1 of "zz", so its caret follows five spaces: the indent of
    // four and one column.
    ResolveError noted{"first", {5, 7, 2, 0}, "declared here", {1, 2, 1, 1}};
    EXPECT_EQ(format_error(noted, sources), without +
                                                "corvantis: declared here (line 1)\n"
                                                "    zz\n"
                                                "     ^\n");
}

TEST(Diagnostics, CaretBlockOfOddSpans) {
    SourceMap sources("only line", "a.corv");
    EXPECT_EQ(caret_block({0, 0, 1, kUnknownFile}, sources), "    \n    ^\n");
    // Offset 100 is cut to the text's length of 9, so the caret follows 4 + 9 = 13 spaces, just
    // past the last character.
    EXPECT_EQ(caret_block({100, 200, 1, 0}, sources), "    only line\n             ^\n");
    // The end runs past the text, but only the start matters here: column 5 plus the indent gives
    // nine spaces.
    EXPECT_EQ(caret_block({5, 30, 1, 0}, sources), "    only line\n         ^\n");
}

}  // namespace
}  // namespace corvantis
