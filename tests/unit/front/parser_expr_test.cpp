// Expressions and types: precedence, associativity, chains across lines,
// subscripts, durations and generic types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/ast.h"
#include "front/corvantis_string.h"
#include "front/lexer.h"
#include "front/parser.h"
#include "parser_test_util.h"

namespace corvantis {
namespace {

using testing_util::covered;
using testing_util::expect_shape;
using testing_util::messages;
using testing_util::ShapeCase;
using testing_util::show;

// Checks how source text becomes expression and type trees, mostly through tables of inputs and
// expected outcomes. Shape rows pair a source with its tree in prefix notation and go through
// expect_shape. Type rows drive a Parser directly, so that the token left after the type can be
// inspected too. The plain tests cover what the notation leaves out, such as a duration's value in
// nanoseconds or the error for a bad statement.
class ExpressionShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ExpressionShape, ParsesToTheExpectedTree) {
    expect_shape(GetParam());
}

// The nesting of the expected tree shows what binds tighter. Equality and ordering operators share
// one level, so 1 < 2 == 3 < 4 groups strictly from the left as ((1 < 2) == 3) < 4. Unary
// operators bind tighter than binary ones but looser than postfix steps, hence -a.b(c) negates the
// result of the call.
INSTANTIATE_TEST_SUITE_P(
    PrecedenceAndAssociativity, ExpressionShape,
    ::testing::Values(
        ShapeCase{"1 - 2 - 3", "(- (- 1 2) 3)"}, ShapeCase{"1 + 2 * 3", "(+ 1 (* 2 3))"},
        ShapeCase{"1 * 2 + 3", "(+ (* 1 2) 3)"}, ShapeCase{"a / b % c * d", "(* (% (/ a b) c) d)"},
        ShapeCase{"1 < 2 == 3 < 4", "(< (== (< 1 2) 3) 4)"},
        ShapeCase{"a <= b != c >= d > e", "(> (>= (!= (<= a b) c) d) e)"},
        ShapeCase{"a == b + c * d", "(== a (+ b (* c d)))"},
        ShapeCase{"(1 + 2) * 3", "(* (+ 1 2) 3)"}, ShapeCase{"1 - (2 - 3)", "(- 1 (- 2 3))"},
        ShapeCase{"!a == b", "(== (! a) b)"}, ShapeCase{"-a.b(c)", "(- (call (. a b) c))"},
        ShapeCase{"--x", "(- (- x))"}, ShapeCase{"!!b", "(! (! b))"},
        ShapeCase{"a - -b * -c", "(- a (* (- b) (- c)))"},
        // Binary operators do not end at a line break.
        ShapeCase{"1 +\n2", "(+ 1 2)"}));

// Each postfix step wraps everything before it, so in f(a, b + 1)(c) the first call is the callee
// of the second. In the expected text a call lists its callee first, and | separates statements.
// Parentheses leave no node, which is why (b) shows as b.
INSTANTIATE_TEST_SUITE_P(
    PostfixChains, ExpressionShape,
    ::testing::Values(
        ShapeCase{"x = corvantis", "(= x corvantis)"}, ShapeCase{"corvantis.x", "(. corvantis x)"},
        ShapeCase{"corvantis.console.display(x)", "(call (. (. corvantis console) display) x)"},
        ShapeCase{"f()", "(call f)"}, ShapeCase{"f(a, b + 1)(c)", "(call (call f a (+ b 1)) c)"},
        ShapeCase{"a.b[1].c(2)[3]", "(index (call (. (index (. a b) 1) c) 2) 3)"},
        // A "." at the start of a line continues the chain ...
        ShapeCase{"a\n.b", "(. a b)"}, ShapeCase{"a.\nb", "(. a b)"},
        ShapeCase{"corvantis.console\n  .display(1)\n  .x",
                  "(. (call (. (. corvantis console) display) 1) x)"},
        // ... but "(" and "[" on a new line start the next statement.
        ShapeCase{"a\n(b)", "a | b"}, ShapeCase{"f(1)\n(2)", "(call f 1) | 2"},
        ShapeCase{"\"a\\\"b\" + 1", "(+ \"a\\\"b\" 1)"}));

// The colon is what turns an index into a slice. Either bound may be missing and then shows as _.
// Bounds are full expressions, so a + 1 and b * 2 need no parentheses.
INSTANTIATE_TEST_SUITE_P(
    Subscripts, ExpressionShape,
    ::testing::Values(ShapeCase{"x[i]", "(index x i)"}, ShapeCase{"x[1:2]", "(slice x 1 2)"},
                      ShapeCase{"x[1:]", "(slice x 1 _)"}, ShapeCase{"x[:2]", "(slice x _ 2)"},
                      ShapeCase{"x[:]", "(slice x _ _)"},
                      ShapeCase{"x[a + 1:b * 2]", "(slice x (+ a 1) (* b 2))"},
                      ShapeCase{"x[y[0]][1:]", "(slice (index x (index y 0)) 1 _)"}));

// A space may stand between the number and ms, but a line break splits them into two statements.
// The minus is not part of the literal: -5ms is a unary node around the duration 5ms.
INSTANTIATE_TEST_SUITE_P(Durations, ExpressionShape,
                         ::testing::Values(ShapeCase{"100ms", "(duration 100ms)"},
                                           ShapeCase{"100 ms", "(duration 100ms)"},
                                           ShapeCase{"1.5ms + 2", "(+ (duration 1.5ms) 2)"},
                                           ShapeCase{"100\nms", "100 | ms"},
                                           ShapeCase{"-5ms", "(- (duration 5ms))"}));

// "a" then "[b]" on its own line: the second statement is not an expression.
TEST(ExpressionShape, BracketOnNewLineIsNotAnIndex) {
    ParseResult result = parse(std::string_view("a\n[b]"), 0);
    // The bracket opens a new statement, so the complaint is about [ itself. The statement before
    // it survives in the tree.
    ASSERT_EQ(messages(result), std::vector<std::string>{"expected an expression, found Punct([)"});
    EXPECT_EQ(show(result.program), "a");
}

TEST(Durations, ValueIsNanoseconds) {
    struct Row {
        const char* source;
        const char* nanos;
    };
    // One millisecond is 1,000,000 nanoseconds, so 1.5ms gives 1500000 and 0.000001ms exactly 1.
    // Comparing decimal text would expose any rounding of the fraction.
    for (Row row : {Row{"100ms", "100000000"}, Row{"100 ms", "100000000"}, Row{"1.5ms", "1500000"},
                    Row{"0.000001ms", "1"}}) {
        ParseResult result = parse(std::string_view(row.source), 0);
        ASSERT_TRUE(result.errors.empty()) << row.source;
        const ExprPtr& e =
            std::get<ExprStmt>(std::get<StmtPtr>(result.program.items[0])->node).expr;
        const DurationLit& d = std::get<DurationLit>(e->node);
        EXPECT_EQ(d.value.to_string(), row.nanos) << row.source;
    }
}

TEST(Literals, CarryValueAndText) {
    ParseResult result = parse(std::string_view("f(1.50, \"a\\nb\")"), 0);
    ASSERT_TRUE(result.errors.empty());
    const ExprPtr& e = std::get<ExprStmt>(std::get<StmtPtr>(result.program.items[0])->node).expr;
    const Call& call = std::get<Call>(e->node);
    const NumberLit& n = std::get<NumberLit>(call.args[0]->node);
    // The text keeps the digits as written, while the value prints without the trailing zero.
    EXPECT_EQ(n.text, "1.50");
    EXPECT_EQ(n.value.to_string(), "1.5");
    const StringLit& s = std::get<StringLit>(call.args[1]->node);
    // The C++ literal spells four characters: a, a backslash, n and b. The text thus keeps the
    // escape as typed and drops the quotes.
    EXPECT_EQ(s.text, "a\\nb");
    EXPECT_EQ(s.value, encode("a\\nb"));
    EXPECT_EQ(std::get<Name>(call.callee->node).slot, -1);
}

// ---- types ----------------------------------------------------------------

struct TypeCase {
    // Holds the type plus at least one further token, which shows where parse_type stops.
    const char* source;
    const char* unparsed;
    // The word between corvantis and the type's name, such as container; empty for plain corvantis
    // and for a bare name like Point.
    const char* family;
    const char* name;
    // Counts direct arguments only: a map from strings to lists of numbers has 2.
    size_t args;
    const char* span;  // the source the type's span covers
    const char* next;  // the text of the token after the type
};

class TypeParse : public ::testing::TestWithParam<TypeCase> {};

TEST_P(TypeParse, ReadsTheWholeType) {
    const TypeCase& c = GetParam();
    // Driving Parser by hand keeps it available afterwards, so peek() can show the first token
    // parse_type left alone.
    Parser parser(lex(std::string_view(c.source)), 0);
    Type type = parser.parse_type();
    ASSERT_TRUE(parser.errors.empty()) << c.source << ": " << parser.errors[0].message;
    EXPECT_EQ(unparse(type), c.unparsed);
    EXPECT_EQ(type.family, c.family);
    EXPECT_EQ(type.name, c.name);
    EXPECT_EQ(type.args.size(), c.args);
    EXPECT_EQ(covered(c.source, type.span), c.span);
    EXPECT_EQ(parser.peek().text, c.next);
}

// Closing brackets end one level each: in list<list<Point>>= the first > closes the inner list,
// the second the outer one, and = stays behind.
INSTANTIATE_TEST_SUITE_P(
    Types, TypeParse,
    ::testing::Values(
        TypeCase{"corvantis x", "corvantis", "", "", 0, "corvantis", "x"},
        TypeCase{"corvantis.variable.number x", "corvantis.variable.number", "variable", "number",
                 0, "corvantis.variable.number", "x"},
        TypeCase{"corvantis.container.list x", "corvantis.container.list", "container", "list", 0,
                 "corvantis.container.list", "x"},
        TypeCase{"corvantis.container.map<corvantis.variable.string, "
                 "corvantis.container.list<corvantis.variable.number>> m",
                 "corvantis.container.map<corvantis.variable.string, "
                 "corvantis.container.list<corvantis.variable.number>>",
                 "container", "map", 2,
                 "corvantis.container.map<corvantis.variable.string, "
                 "corvantis.container.list<corvantis.variable.number>>",
                 "m"},
        // Any name after the family word and any number of arguments.
        TypeCase{"corvantis.variable.whatever<Point> p", "corvantis.variable.whatever<Point>",
                 "variable", "whatever", 1, "corvantis.variable.whatever<Point>", "p"},
        TypeCase{"Point p", "Point", "", "Point", 0, "Point", "p"},
        // ">=" straight after the arguments: its ">" closes them, "=" is left.
        TypeCase{"corvantis.container.map<corvantis.variable.string, corvantis.variable.number>= 1",
                 "corvantis.container.map<corvantis.variable.string, corvantis.variable.number>",
                 "container", "map", 2,
                 "corvantis.container.map<corvantis.variable.string, corvantis.variable.number>",
                 "="},
        TypeCase{"corvantis.container.list<corvantis.container.list<Point>>= 1",
                 "corvantis.container.list<corvantis.container.list<Point>>", "container", "list",
                 1, "corvantis.container.list<corvantis.container.list<Point>>", "="}));

TEST(TypeParse, SplitGreaterEqualLeavesAnAssignmentToken) {
    const std::string source =
        "corvantis.container.map<corvantis.variable.string, corvantis.variable.number>= 1";
    Parser parser(lex(std::string_view(source)), 0);
    parser.parse_type();
    const Token& eq = parser.peek();
    EXPECT_EQ(eq.kind, TokenKind::Punct);
    EXPECT_EQ(eq.text, "=");
    // The leftover token begins one character after the start of >= and is one character long. Its
    // offsets have to move along with its text, or an error reported there would point at the >.
    EXPECT_EQ(eq.start, source.find(">=") + 1);
    EXPECT_EQ(eq.end, eq.start + 1);
    // In a declaration that "=" is where the missing name is reported.
    ParseResult result = parse(std::string_view(source), 0);
    ASSERT_EQ(messages(result),
              std::vector<std::string>{"expected a variable name after the type"});
    EXPECT_EQ(result.errors[0].span.start, eq.start);
}

}  // namespace
}  // namespace corvantis
