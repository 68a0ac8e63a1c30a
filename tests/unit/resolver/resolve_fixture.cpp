/*
 * Turns a resolved tree into the short texts that the resolver tests compare. Two walk overloads,
 * one for statements and one for expressions, go depth first through the tree and append to one
 * string passed by reference. The codes functions choose the roots to start from, while messages
 * works on the error list alone. Slots are read as the nodes hold them, so the tree has to be
 * resolved first.
 */
#include "tests/unit/resolver/resolve_fixture.h"

#include <variant>

namespace corvantis::testing {
namespace {

// The separator goes in front of every item but the first, so the text can be compared exactly,
// with no stray space at either end.
void add(std::string& out, const std::string& item) {
    if (!out.empty()) out += ' ';
    out += item;
}

// Declared ahead because the statement walk below also descends into expressions.
void walk(std::string& out, const ExprPtr& expr);

void walk(std::string& out, const StmtPtr& stmt) {
    // An absent child is normal, such as a missing else or an empty part of a for header, and
    // writes nothing.
    if (!stmt) return;
    std::visit(
        [&](const auto& node) {
            using T = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<T, VarDecl>) {
                add(out, "+" + node.name + "=" + std::to_string(node.slot));
                walk(out, node.init);
            } else if constexpr (std::is_same_v<T, Assign>) {
                // Target before value keeps source order: x = d + y writes x, d, y.
                walk(out, node.target);
                walk(out, node.value);
            } else if constexpr (std::is_same_v<T, ExprStmt>) {
                walk(out, node.expr);
            } else if constexpr (std::is_same_v<T, Return>) {
                walk(out, node.value);
            } else if constexpr (std::is_same_v<T, Block>) {
                for (const StmtPtr& s : node.stmts)
                    walk(out, s);
            } else if constexpr (std::is_same_v<T, If>) {
                walk(out, node.cond);
                walk(out, node.then_block);
                walk(out, node.else_branch);
            } else if constexpr (std::is_same_v<T, While>) {
                walk(out, node.cond);
                walk(out, node.body);
            } else if constexpr (std::is_same_v<T, For>) {
                // The step stands before the body in the source, so it is written before it too,
                // although it runs after it.
                walk(out, node.init);
                walk(out, node.cond);
                walk(out, node.step);
                walk(out, node.body);
            }
        },
        stmt->node);
}

void walk(std::string& out, const ExprPtr& expr) {
    if (!expr) return;
    std::visit(
        [&](const auto& node) {
            using T = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<T, Name>) {
                add(out, node.name + "=" + std::to_string(node.slot));
            } else if constexpr (std::is_same_v<T, Member>) {
                // Just the object is walked; the member's own name carries no code here, so p.x
                // writes p alone. Literals match no branch and write nothing.
                walk(out, node.object);
            } else if constexpr (std::is_same_v<T, Call>) {
                walk(out, node.callee);
                for (const ExprPtr& a : node.args)
                    walk(out, a);
            } else if constexpr (std::is_same_v<T, Index>) {
                walk(out, node.object);
                walk(out, node.index);
            } else if constexpr (std::is_same_v<T, Slice>) {
                walk(out, node.object);
                walk(out, node.from);
                walk(out, node.to);
            } else if constexpr (std::is_same_v<T, Unary>) {
                walk(out, node.operand);
            } else if constexpr (std::is_same_v<T, Binary>) {
                walk(out, node.left);
                walk(out, node.right);
            }
        },
        expr->node);
}

}  // namespace

std::string codes(const Capsule& capsule) {
    std::string out;
    walk(out, capsule.body);
    return out;
}

std::string codes(const Program& program) {
    std::string out;
    for (const Item& item : program.items) {
        if (const auto* capsule = std::get_if<Capsule>(&item)) {
            walk(out, capsule->body);
        } else if (const auto* suit = std::get_if<Spacesuit>(&item)) {
            // A field contributes its initializer and a method its body. Field names and
            // parameters are not written, so a parameter's slot shows up only where a body uses
            // it.
            for (const SuitMember& member : suit->members) {
                if (const auto* field = std::get_if<Field>(&member)) {
                    walk(out, field->init);
                } else {
                    walk(out, std::get<Method>(member).capsule.body);
                }
            }
        } else if (const auto* stmt = std::get_if<StmtPtr>(&item)) {
            walk(out, *stmt);
        }
    }
    return out;
}

std::string messages(const ResolveResult& result) {
    std::string out;
    for (const ResolveError& e : result.errors) {
        // No errors gives an empty string, which is what the tests compare with for a clean
        // resolve.
        if (!out.empty()) out += '\n';
        out += e.message;
    }
    return out;
}

}  // namespace corvantis::testing
