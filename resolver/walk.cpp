// The walk over statements and expressions. Each node is entered once: the
// depth guard, the node's own checks, then its children and the steps that must
// follow them (leaving a scope, declaring a variable after its initializer) are
// pushed onto `work` in reverse, so they run in source order. Running on an
// explicit stack keeps deep nesting off the C++ stack in every build.
#include <string>

#include "resolver/resolver.h"

namespace corvantis {

void Resolver::resolve_expr(const Expr& expr) {
    size_t floor = work.size();
    work.push_back(Task{Task::VisitExpr, &expr, nullptr});
    drain(floor);
}

void Resolver::resolve_stmt(const Stmt& stmt) {
    size_t floor = work.size();
    work.push_back(Task{Task::VisitStmt, nullptr, &stmt});
    drain(floor);
}

void Resolver::drain(size_t floor) {
    while (work.size() > floor) {
        Task task = work.back();
        work.pop_back();
        switch (task.kind) {
            case Task::VisitExpr:
                enter_expr(*task.expr);
                break;
            case Task::VisitStmt:
                enter_stmt(*task.stmt);
                break;
            case Task::Leave:
                --depth;
                break;
            case Task::PopScope:
                scopes.pop_back();
                break;
            case Task::Declare: {
                const auto& decl = std::get<VarDecl>(task.stmt->node);
                decl.slot = declare(decl.name, decl.type, task.stmt->span);
                break;
            }
        }
    }
}

// False when the node sits too deep to be entered; otherwise the depth is
// raised, and the caller must either push a Leave or lower it itself.
bool Resolver::guard(const Span& span, bool statement) {
    if (depth >= MAX_DEPTH) {
        fail(span, std::string(statement ? "statements nest" : "expression nests") +
                       " deeper than the resolver can walk (" + std::to_string(MAX_DEPTH) + ")");
        return false;
    }
    ++depth;
    return true;
}

void Resolver::enter_expr(const Expr& expr) {
    if (!guard(expr.span, false)) return;
    if (const auto* name = std::get_if<Name>(&expr.node)) {
        resolve_name(*name, expr.span);
        --depth;
        return;
    }
    auto visit = [this](const ExprPtr& child) {
        if (child) work.push_back(Task{Task::VisitExpr, child.get(), nullptr});
    };
    work.push_back(Task{Task::Leave, nullptr, nullptr});
    switch (expr.node.index()) {
        case 4:  // Member: member names are looked up at run time
            visit(std::get<Member>(expr.node).object);
            break;
        case 5: {  // Call
            const auto& call = std::get<Call>(expr.node);
            bool settled = resolve_call(call, expr.span);
            for (auto arg = call.args.rbegin(); arg != call.args.rend(); ++arg)
                visit(*arg);
            if (!settled) visit(call.callee);
            break;
        }
        case 6: {  // Index
            const auto& index = std::get<Index>(expr.node);
            visit(index.index);
            visit(index.object);
            break;
        }
        case 7: {  // Slice
            const auto& slice = std::get<Slice>(expr.node);
            visit(slice.to);
            visit(slice.from);
            visit(slice.object);
            break;
        }
        case 8:  // Unary
            visit(std::get<Unary>(expr.node).operand);
            break;
        case 9: {  // Binary
            const auto& binary = std::get<Binary>(expr.node);
            visit(binary.right);
            visit(binary.left);
            break;
        }
        default:  // literals
            break;
    }
}

void Resolver::enter_stmt(const Stmt& stmt) {
    if (!guard(stmt.span, true)) return;
    auto visit = [this](const StmtPtr& child) {
        if (child) work.push_back(Task{Task::VisitStmt, nullptr, child.get()});
    };
    auto visit_expr = [this](const ExprPtr& child) {
        if (child) work.push_back(Task{Task::VisitExpr, child.get(), nullptr});
    };
    work.push_back(Task{Task::Leave, nullptr, nullptr});
    switch (stmt.node.index()) {
        case 0: {  // VarDecl: the initializer cannot see the variable it initializes
            const auto& decl = std::get<VarDecl>(stmt.node);
            check_type(decl.type, stmt.span);
            check_instance_declaration(decl, stmt.span);
            work.push_back(Task{Task::Declare, nullptr, &stmt});
            visit_expr(decl.init);
            break;
        }
        case 1: {  // Assign
            const auto& assign = std::get<Assign>(stmt.node);
            visit_expr(assign.target);
            visit_expr(assign.value);
            break;
        }
        case 2:  // ExprStmt
            visit_expr(std::get<ExprStmt>(stmt.node).expr);
            break;
        case 3:  // Return
            visit_expr(std::get<Return>(stmt.node).value);
            break;
        case 4: {  // Block
            const auto& block = std::get<Block>(stmt.node);
            scopes.emplace_back();
            work.push_back(Task{Task::PopScope, nullptr, nullptr});
            for (auto s = block.stmts.rbegin(); s != block.stmts.rend(); ++s)
                visit(*s);
            break;
        }
        case 5: {  // If
            const auto& branch = std::get<If>(stmt.node);
            visit(branch.else_branch);
            visit(branch.then_block);
            visit_expr(branch.cond);
            break;
        }
        case 6: {  // While
            const auto& loop = std::get<While>(stmt.node);
            visit(loop.body);
            visit_expr(loop.cond);
            break;
        }
        case 7: {  // For: a variable of the header is seen by the loop alone
            const auto& loop = std::get<For>(stmt.node);
            scopes.emplace_back();
            work.push_back(Task{Task::PopScope, nullptr, nullptr});
            visit(loop.body);
            visit(loop.step);
            visit_expr(loop.cond);
            visit(loop.init);
            break;
        }
    }
}

void Resolver::resolve_capsule(const Capsule& decl, CapsuleInfo& info) {
    capsule = &info;
    scopes.clear();
    scopes.emplace_back();
    for (const Param& param : decl.params) {
        check_type(param.type, param.span);
        int32_t slot = add_slot(param.name, param.type);
        if (param.name == "corvantis") {
            fail(param.span, "corvantis is reserved and cannot name a parameter");
        } else if (!scopes.back().emplace(param.name, slot).second) {
            fail(param.span, "duplicate parameter " + param.name);
        }
    }
    if (decl.body) resolve_stmt(*decl.body);
    capsule = nullptr;
    scopes.clear();
}

}  // namespace corvantis
