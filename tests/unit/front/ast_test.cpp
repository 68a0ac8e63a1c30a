// The syntax tree's own functions: operator tables, the text form of types and
// the release of deep trees.
#include <gtest/gtest.h>

#include <string>

#include "front/ast.h"

namespace corvantis {
namespace {

// A precedence of 0 means the text is no binary operator, which covers "!", "=", "." and unknown
// or empty text alike. The unary flag is independent of it: "-" has both level 2 and the flag,
// while "!" has the flag alone.
TEST(Ast, PrecedenceTable) {
    struct Row {
        const char* op;
        int precedence;
        bool unary;
    };
    const Row rows[] = {
        {"*", 3, false},  {"/", 3, false},  {"%", 3, false}, {"+", 2, false},  {"-", 2, true},
        {"==", 1, false}, {"!=", 1, false}, {"<", 1, false}, {"<=", 1, false}, {">", 1, false},
        {">=", 1, false}, {"!", 0, true},   {"=", 0, false}, {".", 0, false},  {"&&", 0, false},
        {"", 0, false},   {"**", 0, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(precedence(row.op), row.precedence) << row.op;
        EXPECT_EQ(is_unary_op(row.op), row.unary) << row.op;
    }
}

Type type(std::string family, std::string name, std::vector<Type> args = {}) {
    return Type{std::move(family), std::move(name), std::move(args), Span{}};
}

// An empty family marks a type shown by its bare name, and a default Type is the root word. Nested
// arguments follow the same rules, so each carries its own full path.
TEST(Ast, UnparseType) {
    const Type number = type("variable", "number");
    const Type string = type("variable", "string");
    struct Row {
        Type type;
        const char* text;
    };
    const Row rows[] = {
        {Type{}, "corvantis"},
        {number, "corvantis.variable.number"},
        {type("container", "list"), "corvantis.container.list"},
        {type("container", "list", {number}),
         "corvantis.container.list<corvantis.variable.number>"},
        {type("container", "map", {string, type("container", "list", {number})}),
         "corvantis.container.map<corvantis.variable.string, "
         "corvantis.container.list<corvantis.variable.number>>"},
        {type("", "Point"), "Point"},
        // A spacesuit type never shows arguments.
        {type("", "Point", {number}), "Point"},
        {type("thing", "x"), "corvantis.thing.x"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(unparse(row.type), row.text);
}

// Chains far deeper than the stack could follow one frame per level.
TEST(Ast, DeepTreesAreFreedWithoutRecursion) {
    const int n = 200000;
    ExprPtr e = make_expr(Name{"x", -1}, Span{});
    // Even steps use the previous tree as both operands, so each step adds one shared node while
    // the number of paths doubles. Memory stays linear in n, but a release that walked paths
    // instead of counting references would never finish.
    for (int i = 0; i < n; ++i) {
        e = make_expr(i % 2 ? ExprNode{Unary{"-", e}} : ExprNode{Binary{"+", e, e}}, Span{});
    }
    // The last outside handle goes here, and the whole chain with it; one destructor frame per
    // level would crash the test instead of failing an expectation.
    e.reset();

    StmtPtr s = make_stmt(Block{}, Span{});
    for (int i = 0; i < n; ++i) {
        ExprPtr cond = make_expr(Unary{"!", make_expr(Name{"c", -1}, Span{})}, Span{});
        s = i % 2 ? make_stmt(Block{{s}}, Span{}) : make_stmt(If{cond, s, s}, Span{});
    }
    s.reset();
}

// A subtree still shared elsewhere survives the release of its parent.
TEST(Ast, SharedSubtreesSurviveTheirParent) {
    ExprPtr shared = make_expr(Unary{"-", make_expr(Name{"x", -1}, Span{})}, Span{});
    ExprPtr parent = make_expr(Binary{"+", shared, shared}, Span{});
    parent.reset();
    // The parent held two of the three references, one per operand, and must give back both.
    ASSERT_EQ(shared.use_count(), 1);
    EXPECT_EQ(std::get<Name>(std::get<Unary>(shared->node).operand->node).name, "x");
}

}  // namespace
}  // namespace corvantis
