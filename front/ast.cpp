#include "front/ast.h"

#include <utility>
#include <vector>

namespace corvantis {

namespace {

// Freeing a tree node by node through the shared pointers would recurse once
// per level, and a left-leaning chain such as 1 + 1 + ... or a.b.c... is as
// deep as it is long. Instead the outermost node being destroyed moves its
// children into a work list and frees them one at a time; a node
// destroyed while that list is being worked off hands its children to the same
// list, so the stack never grows with the depth of the tree.
struct Orphans {
    std::vector<ExprPtr> exprs;
    std::vector<StmtPtr> stmts;

    bool empty() const { return exprs.empty() && stmts.empty(); }
};

// Trivially destructible, so it outlives every tree freed during exit.
thread_local Orphans* orphans = nullptr;

// Shared children are taken too: the last reference may be the next one
// dropped, and it must then be dropped from the list, not from a member.
void adopt(Orphans& into, ExprPtr& child) {
    if (child) into.exprs.push_back(std::move(child));
}
void adopt(Orphans& into, StmtPtr& child) {
    if (child) into.stmts.push_back(std::move(child));
}

void adopt_children(Orphans& into, ExprNode& node) {
    if (auto* n = std::get_if<Member>(&node)) {
        adopt(into, n->object);
    } else if (auto* n = std::get_if<Call>(&node)) {
        adopt(into, n->callee);
        for (ExprPtr& arg : n->args)
            adopt(into, arg);
    } else if (auto* n = std::get_if<Index>(&node)) {
        adopt(into, n->object);
        adopt(into, n->index);
    } else if (auto* n = std::get_if<Slice>(&node)) {
        adopt(into, n->object);
        adopt(into, n->from);
        adopt(into, n->to);
    } else if (auto* n = std::get_if<Unary>(&node)) {
        adopt(into, n->operand);
    } else if (auto* n = std::get_if<Binary>(&node)) {
        adopt(into, n->left);
        adopt(into, n->right);
    }
}

void adopt_children(Orphans& into, StmtNode& node) {
    if (auto* n = std::get_if<VarDecl>(&node)) {
        adopt(into, n->init);
    } else if (auto* n = std::get_if<Assign>(&node)) {
        adopt(into, n->target);
        adopt(into, n->value);
    } else if (auto* n = std::get_if<ExprStmt>(&node)) {
        adopt(into, n->expr);
    } else if (auto* n = std::get_if<Return>(&node)) {
        adopt(into, n->value);
    } else if (auto* n = std::get_if<Block>(&node)) {
        for (StmtPtr& stmt : n->stmts)
            adopt(into, stmt);
    } else if (auto* n = std::get_if<If>(&node)) {
        adopt(into, n->cond);
        adopt(into, n->then_block);
        adopt(into, n->else_branch);
    } else if (auto* n = std::get_if<While>(&node)) {
        adopt(into, n->cond);
        adopt(into, n->body);
    } else if (auto* n = std::get_if<For>(&node)) {
        adopt(into, n->init);
        adopt(into, n->cond);
        adopt(into, n->step);
        adopt(into, n->body);
    }
}

template <typename Node>
void release_children(Node& node) {
    if (orphans != nullptr) {
        adopt_children(*orphans, node);
        return;
    }
    Orphans own;
    adopt_children(own, node);
    if (own.empty()) return;
    orphans = &own;
    while (!own.empty()) {
        // Take the pointer out of the list before freeing: the node's own
        // destructor appends to the list.
        if (!own.exprs.empty()) {
            ExprPtr last = std::move(own.exprs.back());
            own.exprs.pop_back();
        } else {
            StmtPtr last = std::move(own.stmts.back());
            own.stmts.pop_back();
        }
    }
    orphans = nullptr;
}

}  // namespace

Expr::~Expr() {
    release_children(node);
}

Stmt::~Stmt() {
    release_children(node);
}

ExprPtr make_expr(ExprNode node, Span span) {
    return std::make_shared<const Expr>(std::move(node), span);
}

StmtPtr make_stmt(StmtNode node, Span span) {
    return std::make_shared<const Stmt>(std::move(node), span);
}

int precedence(std::string_view op) {
    if (op == "*" || op == "/" || op == "%") return 3;
    if (op == "+" || op == "-") return 2;
    if (op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=") return 1;
    return 0;
}

bool is_unary_op(std::string_view op) {
    return op == "-" || op == "!";
}

std::string unparse(const Type& type) {
    if (type.family.empty() && type.name.empty()) return "corvantis";
    // A spacesuit type never shows arguments, even when some were written.
    if (type.family.empty()) return type.name;
    std::string out = "corvantis." + type.family + "." + type.name;
    if (!type.args.empty()) {
        out += '<';
        for (size_t i = 0; i < type.args.size(); ++i) {
            if (i > 0) out += ", ";
            out += unparse(type.args[i]);
        }
        out += '>';
    }
    return out;
}

}  // namespace corvantis
