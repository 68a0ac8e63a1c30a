// Spans of every node kind, written as the source text each span covers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "front/ast.h"
#include "parser_test_util.h"

namespace corvantis {
namespace {

using testing_util::covered;

// Verifies source spans by cutting the covered text out of the source and comparing it with the
// expected string, which is easier to read than raw offsets. In the table test each row parses a
// snippet, and its pick function selects the span to check, through item_stmt and expr_of or by
// reaching into a child node. The remaining tests cover top-level declarations with their members,
// and the span left when a spacesuit names no superclass.
const Stmt& item_stmt(const ParseResult& r, size_t i) {
    return *std::get<StmtPtr>(r.program.items[i]);
}
// Finds the expression of interest in the first statement: the expression itself, the assigned
// value or the initialiser. Any other statement kind makes std::get throw, and a VarDecl must have
// an initialiser because the pointer is dereferenced unchecked.
const Expr& expr_of(const ParseResult& r) {
    const Stmt& s = item_stmt(r, 0);
    if (auto* e = std::get_if<ExprStmt>(&s.node)) return *e->expr;
    if (auto* a = std::get_if<Assign>(&s.node)) return *a->value;
    return *std::get<VarDecl>(s.node).init;
}

struct SpanCase {
    const char* kind;
    const char* source;
    // A function rather than a fixed path, so a row can aim at a nested node such as the right
    // operand of a Binary.
    std::function<Span(const ParseResult&)> pick;
    const char* covers;
    // The line on which the span starts, counted from 1. A member chain that runs over two lines
    // still reports 1, while the assignment after a leading line break reports 2.
    uint32_t line;
};

Span top_expr(const ParseResult& r) {
    return expr_of(r).span;
}
Span first_stmt(const ParseResult& r) {
    return item_stmt(r, 0).span;
}

TEST(Spans, EveryNodeKindCoversItsSource) {
    // Parentheses do not widen the span of what they enclose: ((1)) covers just 1. A chain that
    // starts with a group does include them, so (a).f(1) begins at its "(". Statement spans leave
    // out leading white space, as the Assign row shows.
    const SpanCase cases[] = {
        {"NumberLit", "x = 1.25", top_expr, "1.25", 1},
        {"StringLit", "x = \"a b\"", top_expr, "\"a b\"", 1},
        {"CorvantisLit", "x = corvantis", top_expr, "corvantis", 1},
        {"Name", "x = abc", top_expr, "abc", 1},
        {"DurationLit", "x = 100 ms", top_expr, "100 ms", 1},
        {"group", "x = ((1))", top_expr, "1", 1},
        {"Member", "x = a.b.c", top_expr, "a.b.c", 1},
        {"Member across lines", "x = a\n  .b", top_expr, "a\n  .b", 1},
        {"Call", "x = f(1, 2)", top_expr, "f(1, 2)", 1},
        {"Call in a chain", "x = (a).f(1)", top_expr, "(a).f(1)", 1},
        {"Index", "x = a[1]", top_expr, "a[1]", 1},
        {"Slice", "x = a[1:]", top_expr, "a[1:]", 1},
        {"Unary", "x = -a.b", top_expr, "-a.b", 1},
        {"Binary", "x = a + b * c", top_expr, "a + b * c", 1},
        {"Binary across lines", "x = a +\n b", top_expr, "a +\n b", 1},
        {"Binary inner", "x = a + b * c",
         [](const ParseResult& r) { return std::get<Binary>(expr_of(r).node).right->span; },
         "b * c", 1},
        {"VarDecl", "corvantis.variable.number n = 1 + 2", first_stmt,
         "corvantis.variable.number n = 1 + 2", 1},
        {"VarDecl with arguments", "Point p(1)", first_stmt, "Point p(1)", 1},
        {"Assign", "\n  a.b = c", first_stmt, "a.b = c", 2},
        {"ExprStmt", "f(x)", first_stmt, "f(x)", 1},
        {"Return", "corvantis.return(1)", first_stmt, "corvantis.return(1)", 1},
        {"Return empty", "corvantis.return()", first_stmt, "corvantis.return()", 1},
        {"Block", "{ x = 1\n}", first_stmt, "{ x = 1\n}", 1},
        {"If", "corvantis.statement.if (a) { } corvantis.statement.else { }", first_stmt,
         "corvantis.statement.if (a) { } corvantis.statement.else { }", 1},
        {"If, else branch",
         "corvantis.statement.if (a) { } corvantis.statement.else corvantis.statement.if (b) { }",
         [](const ParseResult& r) { return std::get<If>(item_stmt(r, 0).node).else_branch->span; },
         "corvantis.statement.if (b) { }", 1},
        {"While", "corvantis.statement.while (a) {\n}", first_stmt,
         "corvantis.statement.while (a) {\n}", 1},
        {"For", "corvantis.statement.for (;;) { }", first_stmt, "corvantis.statement.for (;;) { }",
         1},
        {"For, initialiser", "corvantis.statement.for (i = 0; ;) { }",
         [](const ParseResult& r) { return std::get<For>(item_stmt(r, 0).node).init->span; },
         "i = 0", 1},
        {"VarDecl type", "corvantis.container.list<Point> ps",
         [](const ParseResult& r) { return std::get<VarDecl>(item_stmt(r, 0).node).type.span; },
         "corvantis.container.list<Point>", 1},
    };
    for (const SpanCase& c : cases) {
        ParseResult result = parse(std::string_view(c.source), 0);
        // Must come before pick, which assumes the tree has the expected nodes and would otherwise
        // fail less clearly.
        ASSERT_TRUE(result.errors.empty()) << c.kind << ": " << result.errors[0].message;
        Span span = c.pick(result);
        EXPECT_EQ(covered(c.source, span), c.covers) << c.kind;
        EXPECT_EQ(span.line, c.line) << c.kind;
    }
}

TEST(Spans, DeclarationsCoverTheirSource) {
    const std::string source =
        "corvantis.include(util)\n"
        "corvantis.capsule f(corvantis.variable.number a, Point b) { }\n"
        "corvantis.spacesuit P(Base) {\n"
        "  corvantis.public {\n"
        "    corvantis.variable.number x = 1\n"
        "    P() { }\n"
        "    corvantis.capsule m() { }\n"
        "  }\n"
        "}";
    ParseResult result = parse(std::string_view(source), 0);
    ASSERT_TRUE(result.errors.empty()) << result.errors[0].message;
    const auto& items = result.program.items;
    EXPECT_EQ(covered(source, std::get<Include>(items[0]).span), "corvantis.include(util)");
    const Capsule& capsule = std::get<Capsule>(items[1]);
    EXPECT_EQ(covered(source, capsule.span),
              "corvantis.capsule f(corvantis.variable.number a, Point b) { }");
    EXPECT_EQ(capsule.span.line, 2u);
    // Parameter spans run from the type to the name, without the comma or the parentheses.
    EXPECT_EQ(covered(source, capsule.params[0].span), "corvantis.variable.number a");
    EXPECT_EQ(covered(source, capsule.params[1].span), "Point b");
    EXPECT_EQ(covered(source, capsule.body->span), "{ }");
    const Spacesuit& suit = std::get<Spacesuit>(items[2]);
    // The spacesuit is the last item and nothing follows its closing brace, so the rest of the
    // source is the expected text.
    EXPECT_EQ(covered(source, suit.span), source.substr(source.find("corvantis.spacesuit")));
    EXPECT_EQ(covered(source, suit.super_span), "Base");
    // Members are listed directly on the spacesuit, with no node for the public block in between:
    // index 0 is the field, 1 is P() and 2 is m(). P() is a Method as well, although it lacks the
    // capsule keyword, and a method's span is read from its capsule.
    EXPECT_EQ(covered(source, std::get<Field>(suit.members[0]).span),
              "corvantis.variable.number x = 1");
    EXPECT_EQ(covered(source, std::get<Method>(suit.members[1]).capsule.span), "P() { }");
    EXPECT_EQ(covered(source, std::get<Method>(suit.members[2]).capsule.span),
              "corvantis.capsule m() { }");
}

TEST(Spans, NoSuperclassLeavesTheDefaultSpan) {
    ParseResult result = parse(std::string_view("\n\ncorvantis.spacesuit P() { }"), 0);
    ASSERT_TRUE(result.errors.empty());
    const Spacesuit& suit = std::get<Spacesuit>(result.program.items[0]);
    EXPECT_EQ(suit.super_span.start, 0u);
    EXPECT_EQ(suit.super_span.end, 0u);
    EXPECT_EQ(suit.super_span.line, 1u);
    EXPECT_EQ(suit.span.line, 3u);
}

}  // namespace
}  // namespace corvantis
