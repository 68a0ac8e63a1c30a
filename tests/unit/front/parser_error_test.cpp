// Parse errors: every message with where it points, recovery and the limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/ast.h"
#include "parser_test_util.h"

namespace corvantis {
namespace {

using testing_util::covered;
using testing_util::messages;

// One broken source and what its first error must be. The third field holds source text instead of
// offsets, which keeps the cases readable but cannot tell repeated words apart: where "corvantis"
// is expected, any of its occurrences would match.
struct ErrorCase {
    const char* source;
    const char* message;  // the first error
    const char* at;       // the source text the error's span covers
};

// The three suites below feed this one test body, grouped by the part of the grammar that fails. A
// new message needs just another row in the matching group.
class ParseMessage : public ::testing::TestWithParam<ErrorCase> {};

// The expected position is normally the token that did not fit: in "f(1 2)" the parser wants ")"
// and finds 2, so the error covers "2". When the text runs out there is no such token, and the
// error moves back to the last real one, as with the "+" of "1 +".
TEST_P(ParseMessage, IsReportedAtItsToken) {
    const ErrorCase& c = GetParam();
    ParseResult result = parse(std::string_view(c.source), 0);
    // The check has to stop the test here, since the lines below read the first element.
    ASSERT_FALSE(result.errors.empty()) << c.source;
    EXPECT_EQ(result.errors[0].message, c.message) << c.source;
    // The span must cover the token exactly. For a string literal that takes in the quotes and the
    // escapes as written, although the message itself shows the decoded value.
    EXPECT_EQ(covered(c.source, result.errors[0].span), c.at) << c.source;
}

// Types and expressions.
INSTANTIATE_TEST_SUITE_P(
    TypesAndExpressions, ParseMessage,
    ::testing::Values(
        ErrorCase{"corvantis.capsule f(corvantis.1 x) { }",
                  "expected 'variable' or 'container' after 'corvantis.'", "1"},
        ErrorCase{"corvantis.capsule f(corvantis.thing.x y) { }",
                  "'thing' is not a type namespace; expected 'variable' or 'container'", "thing"},
        ErrorCase{"corvantis.container.list<corvantis.thing.x> xs",
                  "'thing' is not a type namespace; expected 'variable' or 'container'", "thing"},
        ErrorCase{"corvantis.variable", "expected '.' after 'variable'", "variable"},
        ErrorCase{"corvantis.container x", "expected '.' after 'container'", "x"},
        ErrorCase{"corvantis.variable.1 x", "expected a type name", "1"},
        ErrorCase{"corvantis.container.list<corvantis.variable.number x",
                  "expected '>' to close the generic arguments", "x"},
        ErrorCase{"corvantis.capsule f(1 x) { }",
                  "expected a type: either a corvantis-rooted type path or a spacesuit name", "1"},
        ErrorCase{"x = a.1", "expected a member name after '.'", "1"},
        ErrorCase{"f(1 2)", "expected ')' to close the argument list", "2"},
        ErrorCase{"x[1 2]", "expected ']' to close the index", "2"},
        ErrorCase{"x[1:2 3]", "expected ']' to close the slice", "3"},
        ErrorCase{"x = (1 2)", "expected ')' to close the group", "2"},
        ErrorCase{"x[]", "expected an expression, found Punct(])", "]"},
        ErrorCase{"x = \"a\\tb\" \"c\\nd\"", "unexpected String(c\nd) after the end of a statement",
                  "\"c\\nd\""},
        // At the end of the text the error points at the last real token.
        ErrorCase{"1 +", "expected an expression, found End", "+"},
        ErrorCase{"x = 1 y = 2", "unexpected Word(y) after the end of a statement", "y"},
        ErrorCase{"x = 1;", "unexpected Punct(;) after the end of a statement", ";"},
        ErrorCase{"f(x) 2", "unexpected Number(2) after the end of a statement", "2"},
        ErrorCase{"x = \"abc", "unterminated string literal", "\"abc"},
        ErrorCase{"x = )\ny = \"abc\nz = 1", "unterminated string literal", "\"abc"}));

// Statements and blocks.
INSTANTIATE_TEST_SUITE_P(
    Statements, ParseMessage,
    ::testing::Values(
        ErrorCase{"corvantis.statement.while (x) y = 1", "expected '{' to open a block", "y"},
        ErrorCase{"{ x = 1", "expected '}' to close the block", "1"},
        ErrorCase{"corvantis.statement.if x", "expected '(' after corvantis.statement.if", "x"},
        ErrorCase{"corvantis.statement.if (x { }", "expected ')' after the condition", "{"},
        ErrorCase{"corvantis.statement.while (x { }", "expected ')' after the condition", "{"},
        ErrorCase{"corvantis.statement.while x", "expected '(' after corvantis.statement.while",
                  "x"},
        ErrorCase{"corvantis.statement.for x", "expected '(' after corvantis.statement.for", "x"},
        ErrorCase{"corvantis.statement.for (i = 0) { }",
                  "expected ';' after the for-loop initialiser", ")"},
        ErrorCase{"corvantis.statement.for (; i < 3) { }",
                  "expected ';' after the for-loop condition", ")"},
        ErrorCase{"corvantis.statement.for (;; i = 1 { }",
                  "expected ')' to close the for-loop header", "{"},
        ErrorCase{"corvantis.return 1", "expected '(' after corvantis.return", "1"},
        ErrorCase{"corvantis.return(1", "expected ')' to close corvantis.return", "1"},
        ErrorCase{"corvantis.return(1) x", "unexpected Word(x) after the end of a statement", "x"},
        ErrorCase{"Point p(1", "expected ')' to close the constructor arguments", "1"},
        ErrorCase{"corvantis.variable.number\nx = 1", "expected a variable name after the type",
                  "x"},
        // The root word alone is the bare root type, so a name must follow.
        ErrorCase{"corvantis", "expected a variable name after the type", "corvantis"},
        ErrorCase{"Point p\ncorvantis.variable.number = 1",
                  "expected a variable name after the type", "="},
        ErrorCase{"corvantis.variable.number corvantis = 1",
                  "'corvantis' is reserved as the language root and cannot name a variable",
                  "corvantis"},
        ErrorCase{"corvantis.variable.number n(3)",
                  "only a spacesuit takes constructor arguments; corvantis.variable.number is "
                  "initialised with '='",
                  "("},
        ErrorCase{"corvantis x(3)",
                  "only a spacesuit takes constructor arguments; corvantis is initialised with "
                  "'='",
                  "("}));

// Includes, capsules and spacesuits.
INSTANTIATE_TEST_SUITE_P(
    Declarations, ParseMessage,
    ::testing::Values(
        ErrorCase{"corvantis.include util", "expected '(' after corvantis.include", "util"},
        ErrorCase{"corvantis.include(util", "expected ')' to close corvantis.include", "util"},
        ErrorCase{"corvantis.capsule (x) { }", "expected a capsule name", "("},
        ErrorCase{"corvantis.capsule f { }", "expected '(' to open the parameter list", "{"},
        ErrorCase{"corvantis.capsule f(corvantis.variable.number) { }",
                  "expected a parameter name after its type", ")"},
        ErrorCase{"corvantis.capsule f(Point p { }", "expected ')' to close the parameter list",
                  "{"},
        ErrorCase{"corvantis.capsule f() corvantis.returns corvantis.variable.number { }",
                  "expected '(' after corvantis.returns", "corvantis"},
        ErrorCase{"corvantis.capsule f() corvantis.returns(corvantis.variable.number { }",
                  "expected ')' to close corvantis.returns", "{"},
        ErrorCase{"corvantis.spacesuit (x) { }", "expected a spacesuit name", "("},
        ErrorCase{"corvantis.spacesuit corvantis() { }",
                  "'corvantis' is reserved as the language root and cannot name a spacesuit",
                  "corvantis"},
        ErrorCase{"corvantis.spacesuit P { }", "expected '(' after the spacesuit name", "{"},
        ErrorCase{"corvantis.spacesuit P(1) { }", "expected a superclass name, or nothing at all",
                  "1"},
        ErrorCase{"corvantis.spacesuit P(A B) { }", "expected ')' to close the superclass", "B"},
        ErrorCase{"corvantis.spacesuit P() x", "expected '{' to open the spacesuit body", "x"},
        ErrorCase{"corvantis.spacesuit P() {", "expected '}' to close the spacesuit body", "{"},
        ErrorCase{"corvantis.spacesuit P() { corvantis.public x }",
                  "expected '{' to open the access block", "x"},
        ErrorCase{"corvantis.spacesuit P() { corvantis.public {",
                  "expected '}' to close the access block", "{"},
        ErrorCase{"corvantis.spacesuit P() {\n  corvantis.variable.number x\n}",
                  "expected corvantis.protected or corvantis.public; every spacesuit member "
                  "belongs to one of them",
                  "corvantis"},
        ErrorCase{"corvantis.spacesuit P() { corvantis.public { P() corvantis.returns(P) { } } }",
                  "a constructor declares no corvantis.returns; what it produces is the object",
                  "corvantis"},
        ErrorCase{"corvantis.spacesuit P() { corvantis.public { Q() { } } }",
                  "a constructor is named after its spacesuit; expected P, found Q", "Q"},
        ErrorCase{"corvantis.spacesuit P() { corvantis.public { corvantis.capsule "
                  "corvantis.f() { } } }",
                  "a spacesuit method is named bare; corvantis.<name> is reserved for the runtime",
                  "corvantis"},
        ErrorCase{"corvantis.spacesuit P() { corvantis.public {\n"
                  "  corvantis.variable.number\n  x } }",
                  "expected a field name after the type", "x"},
        ErrorCase{"corvantis.spacesuit P() { corvantis.public { corvantis.variable.number "
                  "corvantis } }",
                  "'corvantis' is reserved as the language root and cannot name a field",
                  "corvantis"},
        ErrorCase{"corvantis.spacesuit P() { corvantis.public { corvantis.variable.number x "
                  "= 1 y } }",
                  "unexpected Word(y) after the end of a statement", "y"},
        ErrorCase{"corvantis.spacesuit P() { corvantis.public { 1 } }",
                  "expected a field declaration or a corvantis.capsule inside a spacesuit", "1"}));

// The error span of "a spacesuit method is named bare" is the fourth token, not
// the start of the member; check it precisely where "corvantis" repeats.
TEST(ParseMessage, RootedMethodPointsAtTheRootBeforeTheName) {
    // The source names the root four times, before spacesuit, public, capsule and f, so comparing
    // covered text would accept a span on any of them.
    const std::string source =
        "corvantis.spacesuit P() { corvantis.public { corvantis.capsule corvantis.f() { } } }";
    ParseResult result = parse(std::string_view(source), 0);
    ASSERT_FALSE(result.errors.empty());
    // The search finds offset 63, where the method's name begins. An error placed at the start of
    // the member would be at 45, on the word that opens corvantis.capsule.
    EXPECT_EQ(result.errors[0].span.start, source.find("corvantis.f"));
}

// A member that fails to parse is left out of its spacesuit, while the members before it and the
// spacesuit itself stay in the program.
TEST(ParseMessage, FailedMembersAreNotAdded) {
    ParseResult result = parse(std::string_view("corvantis.spacesuit P() {\n"
                                                "  corvantis.public {\n"
                                                "    corvantis.variable.number a\n"
                                                "    Q() { }\n"
                                                "  }\n"
                                                "}\n"),
                               0);
    // Both this and the message below make sure that the constructor really was refused; otherwise
    // the member count would prove nothing.
    ASSERT_FALSE(result.errors.empty());
    EXPECT_EQ(result.errors[0].message,
              "a constructor is named after its spacesuit; expected P, found Q");
    // The spacesuit is still the first item even though an error occurred inside it.
    const Spacesuit& suit = std::get<Spacesuit>(result.program.items[0]);
    // The field a is parsed before the error and kept; Q, whose name does not match P, is not
    // added. The exact count also guards the index on the next line.
    ASSERT_EQ(suit.members.size(), 1u);
    EXPECT_EQ(std::get<Field>(suit.members[0]).name, "a");
}

// ---- recovery ---------------------------------------------------------------

TEST(Recovery, EachBrokenStatementGivesOneErrorAndParsingGoesOn) {
    // Each broken line fails in a different place: at the start of an expression, after a finished
    // statement, inside an argument list, within a nested block and in a parameter list. The lines
    // between them are sound and start with a type, so each shows that parsing has resumed.
    ParseResult result = parse(std::string_view("x = )\n"
                                                "corvantis.variable.number y = 1\n"
                                                "q = 1;\n"
                                                "corvantis.variable.number u = f(1 2 3 4)\n"
                                                "corvantis.statement.if (a) {\n"
                                                "  z = * 2\n"
                                                "  corvantis.variable.number w = 3\n"
                                                "}\n"
                                                "corvantis.capsule g(1) { }\n"
                                                "corvantis.variable.number v = 2\n"),
                               0);
    EXPECT_EQ(messages(result),
              (std::vector<std::string>{
                  "expected an expression, found Punct())",
                  "unexpected Punct(;) after the end of a statement",
                  "expected ')' to close the argument list",
                  "expected an expression, found Punct(*)",
                  "expected a type: either a corvantis-rooted type path or a spacesuit name",
                  // Recovery stops at the capsule body's "}", which then stands alone.
                  "expected an expression, found Punct(})",
              }));
    // The messages alone do not show where recovery resumed, so the line of each error is
    // collected as well.
    std::vector<uint32_t> lines;
    for (const ParseError& e : result.errors)
        lines.push_back(e.span.line);
    EXPECT_EQ(lines, (std::vector<uint32_t>{1, 3, 4, 6, 9, 9}));
    // What could be parsed is kept: a statement with a bad end, the block's
    // other statements, the capsule so far and everything after the errors.
    EXPECT_EQ(testing_util::show(result.program),
              "(var corvantis.variable.number y 1)"
              " | (= q 1)"
              " | (if a {(var corvantis.variable.number w 3)} _)"
              " | (capsule g () _)"
              " | (var corvantis.variable.number v 2)");
}

// Recovery skips to the next line that starts a construct; a plain assignment
// to a name does not, so it is skipped with the broken line before it.
TEST(Recovery, SkipsLinesThatStartNoConstruct) {
    ParseResult result = parse(std::string_view("x = )\ny = 1\nf(2)\n{ z = 3 }"), 0);
    // Skipped lines are not parsed, so they can add no errors of their own.
    EXPECT_EQ(messages(result), std::vector<std::string>{"expected an expression, found Punct())"});
    // The missing y and f show the cost of recovery: valid statements after an error can be lost.
    // Within the block parsing is back to normal and z is kept.
    EXPECT_EQ(testing_util::show(result.program), "{(= z 3)}");
}

// A literal that is never closed leaves the rest of the text without tokens, so the parser reports
// that and nothing else.
TEST(Recovery, AnUnterminatedLiteralIsTheOnlyError) {
    // The lines around the open literal are broken as well: two before it and one after it would
    // each give an error if they were parsed.
    ParseResult result = parse(std::string_view("x = )\ny = 1 2\nz = \"abc\nw = )"), 0);
    EXPECT_EQ(messages(result), std::vector<std::string>{"unterminated string literal"});
    EXPECT_TRUE(result.program.items.empty());
}

TEST(Recovery, AtMost32ErrorsAreRecorded) {
    // Each line begins with a type because recovery stops at such a line, which gives one error
    // per line. With plain assignments the lines after the first would be skipped and the limit
    // would not be reached.
    std::string source;
    // Forty lines are eight more than the limit, so a parser without one would record 40 errors.
    for (int i = 0; i < 40; ++i)
        source += "corvantis.variable.number x = )\n";
    ParseResult result = parse(std::string_view(source), 0);
    // The count is asserted, not just expected, because index 31 is read next.
    ASSERT_EQ(result.errors.size(), 32u);
    // One per line, in order: the 32nd is on line 32, and nothing after it.
    EXPECT_EQ(result.errors[31].span.line, 32u);

    // The limit holds inside blocks and spacesuits too.
    std::string block = "{\n" + source + "}\n";
    // The braces add no error of their own, so the count is 32 again and not one more for the
    // block. Each call to parse starts its own count.
    EXPECT_EQ(parse(std::string_view(block), 0).errors.size(), 32u);
    // The same lines serve as field declarations here, since a field also has a type, a name and
    // an optional value. They pass through the spacesuit's own member parsing, and each still
    // gives one error.
    std::string suit = "corvantis.spacesuit P() { corvantis.public {\n" + source + "} }\n";
    // The limit covers the whole parse and not each nesting level: the access block and the
    // spacesuit around it end without adding to the 32.
    EXPECT_EQ(parse(std::string_view(suit), 0).errors.size(), 32u);
}

}  // namespace
}  // namespace corvantis
