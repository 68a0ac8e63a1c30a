// Statements, declarations and the top level: the shape of what parses.
#include <gtest/gtest.h>

#include <string>

#include "front/ast.h"
#include "front/lexer.h"
#include "parser_test_util.h"

namespace corvantis {
namespace {

using testing_util::expect_shape;
using testing_util::ShapeCase;

// The fixture holds no state; it lets each table row run as a test of its own. The plain TESTs
// further down share the name but not the fixture, and no suite names collide, because gtest puts
// the instantiation prefix in front, as in SimpleStatements/ProgramShape.
class ProgramShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ProgramShape, ParsesToTheExpectedItems) {
    expect_shape(GetParam());
}

// An underscore marks an absent part, so "Point p" has no initializer while "Point p()" has a call
// without arguments. Two names in a row make a declaration, even when the first is a bare
// corvantis. After "=", corvantis.x is read as a member access and not as a type.
INSTANTIATE_TEST_SUITE_P(
    SimpleStatements, ProgramShape,
    ::testing::Values(
        ShapeCase{"", ""}, ShapeCase{"// only a comment", ""},
        ShapeCase{"x = 1\ny = x + 2", "(= x 1) | (= y (+ x 2))"},
        ShapeCase{"a.b[0] = f(1)", "(= (index (. a b) 0) (call f 1))"},
        ShapeCase{"corvantis.variable.number n = 1", "(var corvantis.variable.number n 1)"},
        ShapeCase{"corvantis.variable.string s", "(var corvantis.variable.string s _)"},
        ShapeCase{"corvantis.container.list<corvantis.variable.number> xs = corvantis.x",
                  "(var corvantis.container.list<corvantis.variable.number> xs (. corvantis x))"},
        ShapeCase{"corvantis anything = 1", "(var corvantis anything 1)"},
        ShapeCase{"Point p", "(var Point p _)"},
        ShapeCase{"Point p(1, 2)", "(var Point p (call Point 1 2))"},
        ShapeCase{"Point p()", "(var Point p (call Point))"},
        // A "(" on the next line is a statement of its own.
        ShapeCase{"Point p\n(1)", "(var Point p _) | 1"},
        ShapeCase{"f(x)\ng()", "(call f x) | (call g)"}));

// An else joins its if even when it starts a new line after the "}". An else-if is stored as an If
// directly in the else branch, with no block around it: "(if c {} (if d {} _))". The three header
// parts of a for may be missing independently, and both semicolons stay.
INSTANTIATE_TEST_SUITE_P(
    ControlStatements, ProgramShape,
    ::testing::Values(
        ShapeCase{"{ x = 1 }", "{(= x 1)}"}, ShapeCase{"{}", "{}"},
        ShapeCase{"{\n  x = 1\n  {\n    y = 2\n  }\n}", "{(= x 1); {(= y 2)}}"},
        ShapeCase{"corvantis.statement.if (a) { b() }", "(if a {(call b)} _)"},
        ShapeCase{"corvantis.statement.if (a) { } corvantis.statement.else { c = 1 }",
                  "(if a {} {(= c 1)})"},
        ShapeCase{"corvantis.statement.if (c) { } corvantis.statement.else "
                  "corvantis.statement.if (d) { }",
                  "(if c {} (if d {} _))"},
        ShapeCase{"corvantis.statement.if (c) {\n}\ncorvantis.statement.else {\n}", "(if c {} {})"},
        ShapeCase{"corvantis.statement.while (i < 3) { i = i + 1 }",
                  "(while (< i 3) {(= i (+ i 1))})"},
        ShapeCase{"corvantis.statement.for (corvantis.variable.number i = 0; i < 3; i = i + 1) "
                  "{ f(i) }",
                  "(for (var corvantis.variable.number i 0) (< i 3) (= i (+ i 1)) {(call f i)})"},
        ShapeCase{"corvantis.statement.for (;;) { }", "(for _ _ _ {})"},
        ShapeCase{"corvantis.statement.for (f(); ; g()) { }", "(for (call f) _ (call g) {})"},
        ShapeCase{"corvantis.return()", "(return _)"},
        ShapeCase{"corvantis.return(1 + 2)\n", "(return (+ 1 2))"},
        // A control statement needs no line break after its "}".
        ShapeCase{"corvantis.statement.while (a) { } x = 1", "(while a {}) | (= x 1)"}));

// Suit members come out in source order, each with the access of the section it stood in, so the
// second protected section puts "other" after the public members. A constructor is a member that
// repeats the suit's name and has no corvantis.capsule in front. An include, like a control
// statement, needs no line break after it.
INSTANTIATE_TEST_SUITE_P(
    Declarations, ProgramShape,
    ::testing::Values(
        ShapeCase{"corvantis.include(util)\ncorvantis.include(corvantis.window)",
                  "(include util) | (include (. corvantis window))"},
        ShapeCase{"corvantis.include(\"util\") x = 1", "(include \"util\") | (= x 1)"},
        ShapeCase{"corvantis.capsule f() { }", "(capsule f () {})"},
        ShapeCase{"corvantis.capsule corvantis.main(corvantis.container.list<corvantis.variable."
                  "string> args) corvantis.returns(corvantis.variable.number) {\n"
                  "  corvantis.return(0)\n}",
                  "(capsule corvantis.main (corvantis.container.list<corvantis.variable.string> "
                  "args) -> corvantis.variable.number {(return 0)})"},
        ShapeCase{"corvantis.capsule add(corvantis.variable.number a, Point b) { }",
                  "(capsule add (corvantis.variable.number a, Point b) {})"},
        ShapeCase{"corvantis.spacesuit Empty() { }", "(spacesuit Empty())"},
        ShapeCase{"corvantis.spacesuit Point(Shape) {\n"
                  "  corvantis.protected {\n"
                  "    corvantis.variable.number x = 1\n"
                  "    corvantis.variable.number y\n"
                  "  }\n"
                  "  corvantis.public {\n"
                  "    Point(corvantis.variable.number a) { x = a }\n"
                  "    corvantis.capsule norm() corvantis.returns(corvantis.variable.number) {\n"
                  "      corvantis.return(x)\n"
                  "    }\n"
                  "  }\n"
                  "  corvantis.protected { Point other }\n"
                  "}",
                  "(spacesuit Point(Shape)"
                  " protected field corvantis.variable.number x 1"
                  " protected field corvantis.variable.number y _"
                  " public constructor (capsule Point (corvantis.variable.number a) {(= x a)})"
                  " public method (capsule norm () -> corvantis.variable.number {(return x)})"
                  " protected field Point other _)"}));

TEST(ProgramShape, SlotsStartUnresolved) {
    ParseResult result = parse(std::string_view("corvantis.variable.number n = m"), 0);
    // This has to be an ASSERT: after a failed parse items may be empty, and reading items[0]
    // would be undefined.
    ASSERT_TRUE(result.errors.empty());
    // Two variants are unwrapped here, first the item and then the statement's node. std::get
    // throws if either holds another kind, which fails the test.
    const VarDecl& decl = std::get<VarDecl>(std::get<StmtPtr>(result.program.items[0])->node);
    // The declared name and the name used in the initializer are separate nodes with a slot each,
    // and -1 means that nothing has been assigned yet.
    EXPECT_EQ(decl.slot, -1);
    EXPECT_EQ(std::get<Name>(decl.init->node).slot, -1);
    // The resolver writes slots through const nodes.
    decl.slot = 4;
    EXPECT_EQ(decl.slot, 4);
}

TEST(ProgramShape, ConstructorArgumentsBecomeACallOnTheTypeName) {
    // The two spaces put the name at offset 7 and the parenthesis at offset 8, so spans that were
    // guessed from the text lengths would come out wrong.
    const std::string source = "Point  p(1, 2)";
    ParseResult result = parse(std::string_view(source), 0);
    ASSERT_TRUE(result.errors.empty());
    const VarDecl& decl = std::get<VarDecl>(std::get<StmtPtr>(result.program.items[0])->node);
    const Call& call = std::get<Call>(decl.init->node);
    // The call is built by the parser, so its span covers just the arguments, bytes 8 to 14, while
    // its callee covers bytes 0 to 5. The child therefore lies outside its parent's span, and code
    // that walks spans must not expect nesting here.
    EXPECT_EQ(testing_util::covered(source, decl.init->span), "(1, 2)");
    EXPECT_EQ(std::get<Name>(call.callee->node).name, "Point");
    EXPECT_EQ(testing_util::covered(source, call.callee->span), "Point");
}

// A token list from elsewhere may lack the closing End token.
TEST(ProgramShape, TokenListsWithoutEndAreClosed) {
    // An empty list has not even a last token to take a position from, and still has to parse as
    // an empty program.
    EXPECT_TRUE(parse(std::vector<Token>{}, 0).errors.empty());
    std::vector<Token> tokens = lex(std::string_view("x = 1\ny ="));
    // The lexer puts End last, so this leaves "=" as the final token and the parser has to supply
    // the End itself.
    tokens.pop_back();
    ParseResult result = parse(std::move(tokens), 0);
    ASSERT_EQ(result.errors.size(), 1u);
    // The message names End although the list had none, which shows that the parser saw the token
    // it added.
    EXPECT_EQ(result.errors[0].message, "expected an expression, found End");
    EXPECT_EQ(result.errors[0].span.line, 2u);
}

TEST(ProgramShape, FileIdGoesIntoEverySpan) {
    // The id is 7 because the other tests pass 0, and a span left at 0 would go unnoticed there.
    ParseResult result = parse(std::string_view("x = 1"), 7);
    ASSERT_TRUE(result.errors.empty());
    const StmtPtr& stmt = std::get<StmtPtr>(result.program.items[0]);
    const Assign& assign = std::get<Assign>(stmt->node);
    // The statement, its target and its value are built separately, so each span is checked.
    EXPECT_EQ(stmt->span.file, 7u);
    EXPECT_EQ(assign.target->span.file, 7u);
    EXPECT_EQ(assign.value->span.file, 7u);
    // The error path makes its own span: ")" cannot start an expression, which gives one error
    // that must carry the id too.
    ParseResult bad = parse(std::string_view("x = )"), 7);
    ASSERT_EQ(bad.errors.size(), 1u);
    EXPECT_EQ(bad.errors[0].span.file, 7u);
}

}  // namespace
}  // namespace corvantis
