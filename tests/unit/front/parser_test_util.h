// Helpers for the parser tests: parse a text and write its tree as compact
// prefix notation, so that a table row can state the whole shape of a parse.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "front/ast.h"

namespace corvantis::testing_util {

inline std::string opt(const std::string& s) {
    return s.empty() ? "_" : s;
}

inline std::string show(const ExprPtr& e);
inline std::string show(const StmtPtr& s);

// Operators are written in front and fully parenthesised, so precedence is visible: x + 2 * y
// would give "(+ x (* 2 y))" if "*" binds tighter. Spans and slots are left out, so a shape match
// says nothing about them.
inline std::string show(const ExprPtr& e) {
    // A null pointer is an optional part that was not written, such as a missing initializer or a
    // missing for condition.
    if (!e) return "_";
    const ExprNode& n = e->node;
    if (auto* x = std::get_if<NumberLit>(&n)) return x->text;
    // The quotes keep a string apart from a name: include("util") and include(util) must not look
    // alike. The text goes out as stored, without escaping it again.
    if (auto* x = std::get_if<StringLit>(&n)) return "\"" + x->text + "\"";
    if (std::holds_alternative<CorvantisLit>(n)) return "corvantis";
    if (auto* x = std::get_if<Name>(&n)) return x->name;
    if (auto* x = std::get_if<Member>(&n)) return "(. " + show(x->object) + " " + x->member + ")";
    if (auto* x = std::get_if<Call>(&n)) {
        // Every argument brings its own leading space, so a call without arguments ends cleanly as
        // "(call g)".
        std::string out = "(call " + show(x->callee);
        for (const ExprPtr& a : x->args)
            out += " " + show(a);
        return out + ")";
    }
    if (auto* x = std::get_if<Index>(&n)) {
        return "(index " + show(x->object) + " " + show(x->index) + ")";
    }
    if (auto* x = std::get_if<Slice>(&n)) {
        return "(slice " + show(x->object) + " " + show(x->from) + " " + show(x->to) + ")";
    }
    if (auto* x = std::get_if<Unary>(&n)) return "(" + x->op + " " + show(x->operand) + ")";
    if (auto* x = std::get_if<Binary>(&n)) {
        return "(" + x->op + " " + show(x->left) + " " + show(x->right) + ")";
    }
    if (auto* x = std::get_if<DurationLit>(&n)) return "(duration " + x->text + ")";
    // A node kind with no branch above gives "?", which makes the row fail visibly. A new kind
    // needs its own branch before it can be tested.
    return "?";
}

inline std::string show(const StmtPtr& s) {
    if (!s) return "_";
    const StmtNode& n = s->node;
    if (auto* x = std::get_if<VarDecl>(&n)) {
        return "(var " + unparse(x->type) + " " + x->name + " " + show(x->init) + ")";
    }
    if (auto* x = std::get_if<Assign>(&n)) {
        return "(= " + show(x->target) + " " + show(x->value) + ")";
    }
    // An expression statement gets no wrapper, so a lone (1) on its line shows as plain "1".
    if (auto* x = std::get_if<ExprStmt>(&n)) return show(x->expr);
    if (auto* x = std::get_if<Return>(&n)) return "(return " + show(x->value) + ")";
    if (auto* x = std::get_if<Block>(&n)) {
        std::string out = "{";
        // The separator goes in front of every statement but the first. The parentheses are
        // needed, since "+" binds tighter than "?:".
        for (size_t i = 0; i < x->stmts.size(); ++i)
            out += (i ? "; " : "") + show(x->stmts[i]);
        return out + "}";
    }
    if (auto* x = std::get_if<If>(&n)) {
        // The else slot is always written, and it can hold a block, another If or "_".
        return "(if " + show(x->cond) + " " + show(x->then_block) + " " + show(x->else_branch) +
               ")";
    }
    if (auto* x = std::get_if<While>(&n)) {
        return "(while " + show(x->cond) + " " + show(x->body) + ")";
    }
    if (auto* x = std::get_if<For>(&n)) {
        return "(for " + show(x->init) + " " + show(x->cond) + " " + show(x->step) + " " +
               show(x->body) + ")";
    }
    return "?";
}

inline std::string show(const Capsule& c) {
    // The first literal is made a std::string because two character pointers cannot be added. The
    // rooted flag stands for a leading "corvantis." that is not part of the name.
    std::string out = std::string("(capsule ") + (c.rooted ? "corvantis." : "") + c.name + " (";
    for (size_t i = 0; i < c.params.size(); ++i) {
        out += (i ? ", " : "") + unparse(c.params[i].type) + " " + c.params[i].name;
    }
    out += ")";
    // A missing return type adds nothing here, unlike the "_" used for missing expressions.
    if (c.returns) out += " -> " + unparse(*c.returns);
    return out + " " + show(c.body) + ")";
}

inline std::string show(const Spacesuit& s) {
    std::string out = "(spacesuit " + s.name + "(" + s.super_name + ")";
    for (const SuitMember& m : s.members) {
        if (auto* f = std::get_if<Field>(&m)) {
            // Sections are flattened, so the access has to be repeated on each member.
            out += std::string(f->access == Access::Public ? " public" : " protected") + " field " +
                   unparse(f->type) + " " + f->name + " " + show(f->init);
        } else {
            // Whatever is not a Field is taken to be a Method; with a third kind of member this
            // would throw.
            const Method& method = std::get<Method>(m);
            out += std::string(method.access == Access::Public ? " public" : " protected") +
                   (method.is_constructor ? " constructor " : " method ") + show(method.capsule);
        }
    }
    return out + ")";
}

inline std::string show(const Item& item) {
    if (auto* x = std::get_if<Include>(&item)) return "(include " + show(x->target) + ")";
    if (auto* x = std::get_if<Capsule>(&item)) return show(*x);
    if (auto* x = std::get_if<Spacesuit>(&item)) return show(*x);
    // What is left must be a statement. Any other kind throws std::bad_variant_access instead of
    // printing something wrong.
    return show(std::get<StmtPtr>(item));
}

// Items separated by " | ".
inline std::string show(const Program& program) {
    std::string out;
    for (size_t i = 0; i < program.items.size(); ++i) {
        out += (i ? " | " : "") + show(program.items[i]);
    }
    return out;
}

// The source text a span covers.
inline std::string covered(std::string_view text, const Span& span) {
    // A span is half open, from start up to but not including end. The test comes first because
    // substr throws when start is past the text, and end - start would wrap round if end were
    // smaller. An empty span at the very end is allowed.
    if (span.start > text.size() || span.end < span.start) return "<bad span>";
    return std::string(text.substr(span.start, span.end - span.start));
}

inline std::vector<std::string> messages(const ParseResult& result) {
    std::vector<std::string> out;
    for (const ParseError& e : result.errors)
        out.push_back(e.message);
    return out;
}

// A source and the whole program it parses to, items separated by " | ".
struct ShapeCase {
    // The pointers own nothing, so a row must be built from string literals or other text that
    // outlives the test run.
    const char* source;
    const char* expected;
};

// The source parses without errors to the expected program.
inline void expect_shape(const ShapeCase& c) {
    ParseResult result = parse(std::string_view(c.source), 0);
    // Reading errors[0] is fine here, because gtest evaluates the streamed message only when the
    // check fails, and then there is at least one error.
    EXPECT_TRUE(result.errors.empty()) << c.source << ": " << result.errors[0].message;
    EXPECT_EQ(show(result.program), c.expected) << c.source;
}

}  // namespace corvantis::testing_util
