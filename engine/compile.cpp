// Turning a capsule body into compiled records (see engine/compiled.h). Each
// shape below mirrors one path of the tree walker; a node of any other shape,
// or one the resolver left in a state that can only end in a message, is
// handed to the walker whole.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "engine/compiled.h"
#include "eval/modules.h"
#include "eval/types.h"
#include "runtime/library.h"

namespace corvantis {

Fit fit_of(const Type& type) {
    if (type.family == "variable") {
        if (type.name == "number") return Fit::Number;
        if (type.name == "bool") return Fit::Bool;
        if (type.name == "string") return Fit::String;
    }
    if (type.family.empty() && !type.name.empty()) return Fit::Instance;
    return Fit::General;
}

namespace {

bool is_mutator_name(std::string_view name) {
    return name == "set" || name == "append" || name == "remove";
}

}  // namespace

struct Compiler {
    Evaluator& ev;
    CompiledCode& code;
    const CapsuleInfo& info;

    CompiledExpr& make(const Expr& source, ExprFn run, bool borrow) {
        CompiledExpr& out = code.exprs.emplace_back();
        out.run = run;
        out.source = &source;
        out.borrow = borrow;
        return out;
    }

    const CompiledExpr* walked(const Expr& source) {
        CompiledExpr& out = make(source, &CompiledRun::walk, false);
        out.pure = std::holds_alternative<Name>(source.node);
        return &out;
    }

    // Arguments are stored, so each needs a handle of its own. False when one
    // is missing: the walker words that.
    bool arguments(const std::vector<ExprPtr>& exprs, std::vector<const CompiledExpr*>& out) {
        for (const ExprPtr& arg : exprs) {
            if (!arg) return false;
            out.push_back(expr(*arg, false));
        }
        return true;
    }

    const CompiledExpr* expr(const Expr& source, bool borrow) {
        if (ev.reference) return walked(source);
        switch (source.node.index()) {
            case 0:
            case 1: {
                CompiledExpr& out = make(source, &CompiledRun::constant, borrow);
                if (const auto* number = std::get_if<NumberLit>(&source.node)) {
                    out.constant = number_value(number->value);
                    out.whole_literal = number->value.small_whole(out.whole);
                } else {
                    out.constant = pooled(make_string(std::get_if<StringLit>(&source.node)->value));
                }
                out.pure = true;
                return &out;
            }
            case 2: {
                CompiledExpr& out = make(source, &CompiledRun::constant, borrow);
                out.constant = nil_value();
                out.pure = true;
                return &out;
            }
            case 3: {
                int code_number = std::get_if<Name>(&source.node)->slot;
                if (code_number >= 0) {
                    CompiledExpr& out = make(source, &CompiledRun::local, borrow);
                    out.index = code_number;
                    out.pure = true;
                    return &out;
                }
                if (code_number <= SLOT_FIELD0) {
                    CompiledExpr& out = make(source, &CompiledRun::field, borrow);
                    out.index = static_cast<int32_t>(field_index(code_number));
                    out.pure = true;
                    return &out;
                }
                if (code_number == SLOT_BY_NAME) {
                    CompiledExpr& out = make(source, &CompiledRun::global, borrow);
                    out.name = std::get_if<Name>(&source.node)->name;
                    out.pure = true;
                    return &out;
                }
                return walked(source);
            }
            case 4:
                return member(source, *std::get_if<Member>(&source.node), borrow);
            case 5:
                return call(source, *std::get_if<Call>(&source.node));
            case 6:
                return index(source, *std::get_if<Index>(&source.node));
            case 7:
                return slice(source, *std::get_if<Slice>(&source.node));
            case 8:
                return unary(source, *std::get_if<Unary>(&source.node), borrow);
            case 9:
                return binary(source, *std::get_if<Binary>(&source.node));
            default:
                return walked(source);
        }
    }

    // How far below an operator's operand its deepest leaf lies, when the
    // operand can be part of a tree of whole-number steps (see
    // CompiledExpr::height); -1 when it cannot.
    static int operand_height(const CompiledExpr& c) {
        if (is_leaf(c)) return 0;
        bool integer_step = is_step(c.op) || c.op == BinOp::Mod;
        return c.run == &CompiledRun::binary && c.height > 0 && integer_step ? c.height : -1;
    }

    static bool is_top_leaf(const CompiledExpr& c) {
        return c.run == &CompiledRun::global || c.run == &CompiledRun::constant;
    }

    const CompiledExpr* binary(const Expr& source, const Binary& node) {
        if (!node.left || !node.right) return walked(source);
        // The right operand's value is used at once; the left one's only
        // after the right operand ran, which must not be able to replace it.
        const CompiledExpr* right = expr(*node.right, true);
        const CompiledExpr* left = expr(*node.left, right->pure);
        CompiledExpr& out = make(source, &CompiledRun::binary, false);
        out.op = bin_op_of(node.op);
        out.left = left;
        out.right = right;
        out.left_temp = left->run == &CompiledRun::binary;
        out.right_temp = right->run == &CompiledRun::binary;
        int left_height = operand_height(*left), right_height = operand_height(*right);
        if (left_height >= 0 && right_height >= 0) {
            out.height = 1 + std::max(left_height, right_height);
        }
        out.name = node.op;
        out.pure = left->pure && right->pure;
        if ((left->run == &CompiledRun::global || right->run == &CompiledRun::global) &&
            is_top_leaf(*left) && is_top_leaf(*right)) {
            out.run = &CompiledRun::binary_top;
        }
        return &out;
    }

    // corvantis.bool.true and corvantis.bool.false are constants, and a
    // library variable's path reads it; every other path (the help text, a
    // module path misused as a value) is walked.
    const CompiledExpr* member(const Expr& source, const Member& node, bool borrow) {
        const std::vector<std::string>* path = ev.path_of(node);
        if (path && path->size() == 4 && (*path)[1] == "library") {
            CompiledExpr& out = make(source, &CompiledRun::library_read, false);
            out.path = path;
            return &out;
        }
        if (!path || path->size() != 3 || (*path)[1] != "bool") return walked(source);
        ValueRef constant = module_constant(*path);
        if (!constant) return walked(source);
        CompiledExpr& out = make(source, &CompiledRun::constant, borrow);
        out.constant = std::move(constant);
        out.pure = true;
        return &out;
    }

    // The target is read where it lies only when the index cannot replace it.
    const CompiledExpr* index(const Expr& source, const Index& node) {
        if (!node.object || !node.index) return walked(source);
        const CompiledExpr* at = expr(*node.index, true);
        const CompiledExpr* target = expr(*node.object, at->pure);
        CompiledExpr& out = make(source, &CompiledRun::index, false);
        out.left = target;
        out.right = at;
        out.pure = target->pure && at->pure;
        return &out;
    }

    // A slice whose operands are pure: when they are not of the common kinds,
    // the walker can take the whole slice again.
    const CompiledExpr* slice(const Expr& source, const Slice& node) {
        if (!node.object) return walked(source);
        const CompiledExpr* object = expr(*node.object, true);
        // The operands are pure: none can replace what another reads.
        const CompiledExpr* from = node.from ? expr(*node.from, true) : nullptr;
        const CompiledExpr* to = node.to ? expr(*node.to, true) : nullptr;
        if (!object->pure || (from && !from->pure) || (to && !to->pure)) return walked(source);
        CompiledExpr& out = make(source, &CompiledRun::slice, false);
        out.left = object;
        out.args = {from, to};
        out.pure = true;
        return &out;
    }

    // Minus a number literal, as slice bounds counted from the end are
    // written, is a constant; every other unary operator runs its operand,
    // whose value it uses at once.
    const CompiledExpr* unary(const Expr& source, const Unary& node, bool borrow) {
        if (!node.operand) return walked(source);
        if (const auto* literal = std::get_if<NumberLit>(&node.operand->node);
            literal && node.op == "-") {
            CompiledExpr& out = make(source, &CompiledRun::negative_literal, borrow);
            out.constant = number_value(literal->value.negated());
            out.pure = true;
            return &out;
        }
        const CompiledExpr* operand = expr(*node.operand, true);
        CompiledExpr& out = make(source, &CompiledRun::unary, false);
        out.left = operand;
        out.name = node.op;
        out.pure = operand->pure;
        return &out;
    }

    const CompiledExpr* call(const Expr& source, const Call& node) {
        if (!node.callee) return walked(source);
        // A pace for the console is set through the walker.
        if (node.args.size() == 1 && node.args[0] &&
            std::holds_alternative<DurationLit>(node.args[0]->node)) {
            return walked(source);
        }
        std::vector<const CompiledExpr*> args;
        if (const auto* name = std::get_if<Name>(&node.callee->node)) {
            ExprFn run = nullptr;
            const CapsuleInfo* capsule = nullptr;
            const SpacesuitInfo* suit = nullptr;
            if (name->slot == SLOT_CAPSULE || name->slot == SLOT_BY_NAME) {
                capsule = ev.resolved->find(name->name);
                run = &CompiledRun::call;
            } else if (name->slot == SLOT_SPACESUIT) {
                suit = ev.resolved->find_suit(name->name);
                run = &CompiledRun::build;
            } else if (name->slot == SLOT_METHOD) {
                run = &CompiledRun::own_method;
            }
            if (!run || (run == &CompiledRun::call && !capsule) ||
                (run == &CompiledRun::build && !suit) || !arguments(node.args, args)) {
                return walked(source);
            }
            CompiledExpr& out = make(source, run, false);
            out.args = std::move(args);
            out.capsule = capsule;
            out.suit = suit;
            out.name = name->name;
            return &out;
        }
        const auto* member = std::get_if<Member>(&node.callee->node);
        if (!member || !member->object) return walked(source);
        if (const std::vector<std::string>* path = ev.path_of(*member)) {
            // A module function; a method of a constant (corvantis.bool.true.and)
            // and anything under corvantis.library are the walker's.
            if (path->size() < 2 || (*path)[1] == "library" ||
                module_constant(*path, path->size() - 1) || !arguments(node.args, args)) {
                return walked(source);
            }
            CompiledExpr& out = make(source, &CompiledRun::module_call, false);
            out.args = std::move(args);
            out.path = path;
            out.module = Evaluator::find_module_function(*path);
            return &out;
        }
        if (!arguments(node.args, args)) return walked(source);
        if (is_mutator_name(member->member)) {
            // The receiver is not evaluated here: the change goes through the
            // place it names.
            if (const auto* target = std::get_if<Name>(&member->object->node);
                target && target->slot == SLOT_BY_NAME) {
                bool append = member->member == "append" && args.size() == 1;
                CompiledExpr& out =
                    make(source, append ? &CompiledRun::append_global : &CompiledRun::mutate_global,
                         false);
                out.args = std::move(args);
                out.name = member->member;
                out.left = expr(*member->object, false);
                return &out;
            }
            CompiledExpr& out = make(source, &CompiledRun::mutate, false);
            out.args = std::move(args);
            out.name = member->member;
            out.type = changed_local(*member->object, member->member, out.args.size());
            if (out.type) {
                out.index = std::get_if<Name>(&member->object->node)->slot;
                if (!out.type->args.empty()) out.fit = fit_of(out.type->args[0]);
                if (member->member == "append") out.run = &CompiledRun::append_local;
                if (member->member == "set") out.run = &CompiledRun::set_local;
            } else if (const auto* field = std::get_if<Name>(&member->object->node);
                       field && field->slot <= SLOT_FIELD0) {
                out.run = &CompiledRun::mutate_field;
                out.index = static_cast<int32_t>(field_index(field->slot));
            }
            return &out;
        }
        bool logic = (member->member == "and" || member->member == "or") && args.size() == 1;
        CompiledExpr& out = make(source, logic ? &CompiledRun::logic : &CompiledRun::method, false);
        out.args = std::move(args);
        out.left = expr(*member->object, false);
        out.name = member->member;
        if (logic) out.op = member->member == "and" ? BinOp::Eq : BinOp::Ne;
        return &out;
    }

    // The declared type of a local list or map that `method` may change as it
    // stands: the kind fits the method and the argument count is right. Null
    // for every other receiver, whose checks and messages the walker gives.
    const Type* changed_local(const Expr& object, std::string_view method, size_t arg_count) {
        const auto* name = std::get_if<Name>(&object.node);
        if (!name || name->slot < 0 || static_cast<size_t>(name->slot) >= info.slot_types.size()) {
            return nullptr;
        }
        const Type& type = info.slot_types[static_cast<size_t>(name->slot)];
        if (type.family != "container") return nullptr;
        bool map_method = method != "append";
        if ((type.name == "map") != map_method) return nullptr;
        return arg_count == (method == "set" ? 2u : 1u) ? &type : nullptr;
    }

    const CompiledStmt* walked_stmt(const Stmt& source) {
        CompiledStmt& out = code.stmts.emplace_back();
        out.run = &CompiledRun::walk_stmt;
        out.source = &source;
        return &out;
    }

    static bool gives_value(const CompiledStmt& c) {
        return c.run == &CompiledRun::return_value || c.run == &CompiledRun::return_local ||
               c.run == &CompiledRun::return_binary;
    }

    // See CompiledStmt::sealed.
    static bool sealed(const CompiledStmt& branch) {
        return branch.expr->height == 1 &&
               branch.first->stmts[0]->run == &CompiledRun::return_local;
    }

    CompiledStmt& make_stmt(const Stmt& source, StmtFn run) {
        CompiledStmt& out = code.stmts.emplace_back();
        out.run = run;
        out.source = &source;
        return out;
    }

    const CompiledStmt* stmt(const Stmt& source) {
        if (ev.reference) return walked_stmt(source);
        switch (source.node.index()) {
            case 0:
                return declaration(source, *std::get_if<VarDecl>(&source.node));
            case 1:
                return assignment(source, *std::get_if<Assign>(&source.node));
            case 2: {
                const ExprPtr& value = std::get_if<ExprStmt>(&source.node)->expr;
                if (!value) return walked_stmt(source);
                CompiledStmt& out = make_stmt(source, &CompiledRun::expr_stmt);
                out.expr = expr(*value, true);
                if (out.expr->run == &CompiledRun::append_local)
                    out.run = &CompiledRun::append_stmt;
                return &out;
            }
            case 3: {
                const ExprPtr& value = std::get_if<Return>(&source.node)->value;
                if (!value) return walked_stmt(source);
                CompiledStmt& out = make_stmt(source, &CompiledRun::return_value);
                out.expr = expr(*value, false);
                // Top-level code has no frame of its own to leave.
                if (out.expr->run == &CompiledRun::local && info.decl) {
                    out.run = &CompiledRun::return_local;
                }
                if (out.expr->run == &CompiledRun::binary) out.run = &CompiledRun::return_binary;
                return &out;
            }
            case 4: {
                CompiledStmt& out = make_stmt(source, &CompiledRun::block);
                for (const StmtPtr& inner : std::get_if<Block>(&source.node)->stmts) {
                    if (inner) out.stmts.push_back(stmt(*inner));
                }
                return &out;
            }
            case 5: {
                const If& node = *std::get_if<If>(&source.node);
                if (!node.cond) return walked_stmt(source);
                CompiledStmt& out = make_stmt(source, &CompiledRun::branch);
                out.expr = expr(*node.cond, true);
                if (node.then_block) out.first = stmt(*node.then_block);
                if (node.else_branch) out.second = stmt(*node.else_branch);
                if (!out.second && out.first && out.first->run == &CompiledRun::block &&
                    out.first->stmts.size() == 1 && gives_value(*out.first->stmts[0])) {
                    out.run = &CompiledRun::return_if;
                    out.sealed = sealed(out);
                }
                return &out;
            }
            case 6: {
                const While& node = *std::get_if<While>(&source.node);
                if (!node.cond) return walked_stmt(source);
                CompiledStmt& out = make_stmt(source, &CompiledRun::while_loop);
                out.expr = expr(*node.cond, true);
                if (node.body) out.first = stmt(*node.body);
                return &out;
            }
            case 7: {
                const For& node = *std::get_if<For>(&source.node);
                CompiledStmt& out = make_stmt(source, &CompiledRun::for_loop);
                if (node.init) out.init = stmt(*node.init);
                if (node.cond) out.expr = expr(*node.cond, true);
                if (node.step) out.second = stmt(*node.step);
                if (node.body) out.first = stmt(*node.body);
                return &out;
            }
            default:
                return walked_stmt(source);
        }
    }

    const CompiledStmt* declaration(const Stmt& source, const VarDecl& decl) {
        if (decl.name == "corvantis") return walked_stmt(source);
        bool suit_type = decl.type.family.empty() && !decl.type.name.empty();
        if (!decl.init && suit_type) return walked_stmt(source);
        if (decl.slot < 0) {
            CompiledStmt& out = make_stmt(source, &CompiledRun::declare_global);
            if (decl.init) out.expr = expr(*decl.init, false);
            out.type = &decl.type;
            out.fit = fit_of(decl.type);
            out.name = decl.name;
            return &out;
        }
        CompiledStmt& out =
            make_stmt(source, decl.init ? &CompiledRun::declare : &CompiledRun::declare_default);
        if (decl.init) out.expr = expr(*decl.init, false);
        out.index = decl.slot;
        out.type = &decl.type;
        out.fit = fit_of(decl.type);
        out.name = decl.name;
        return &out;
    }

    // x = x + e, x = x - e and x = x * e on a number variable, where e changes
    // no variable: the new value can be worked out while x's old one is read.
    static bool updates_in_place(const CompiledStmt& assign) {
        const CompiledExpr& value = *assign.expr;
        if (assign.fit != Fit::Number || value.run != &CompiledRun::binary) return false;
        if (!is_step(value.op)) return false;
        return value.left->run == &CompiledRun::local && value.left->index == assign.index &&
               value.right->pure;
    }

    // f = f + e, f = f - e and f = f * e on a field, where e changes no
    // variable: whether the field holds a number is decided as it runs.
    static bool updates_field_in_place(const CompiledStmt& assign) {
        const CompiledExpr& value = *assign.expr;
        if (value.run != &CompiledRun::binary) return false;
        if (!is_step(value.op)) return false;
        return value.left->run == &CompiledRun::field && value.left->index == assign.index &&
               value.right->pure;
    }

    // x = x + n, x = x - n and x = x * n on a top-level variable, n a number
    // literal: whether x holds a number is known only when it runs.
    static bool updates_top(const CompiledExpr& value, std::string_view target) {
        if (value.run != &CompiledRun::binary_top) return false;
        if (!is_step(value.op)) return false;
        return value.left->run == &CompiledRun::global && value.left->name == target &&
               value.right->run == &CompiledRun::constant &&
               value.right->constant->index() == kNumber;
    }

    // s = s + a + ... on a string local: the walker's assignment grows s
    // where it lies, which keeps building text in a loop linear.
    static bool grows_text(const Assign& assign, int slot) {
        const Expr* at = assign.value.get();
        bool joined = false;
        while (const auto* binary = std::get_if<Binary>(&at->node)) {
            if (binary->op != "+" || !binary->left) return false;
            joined = true;
            at = binary->left.get();
        }
        const auto* name = std::get_if<Name>(&at->node);
        const auto* target = std::get_if<Name>(&assign.target->node);
        return joined && name && name->slot == slot &&
               (slot != SLOT_BY_NAME || name->name == target->name);
    }

    // s = s + a + ... whose operands are pure, with at most as many joins as
    // the walker grows in place; null for any other.
    const CompiledStmt* growth(const Stmt& source, const Assign& assign, int slot) {
        std::vector<const CompiledExpr*> parts;
        const Expr* at = assign.value.get();
        while (const auto* binary = std::get_if<Binary>(&at->node)) {
            if (!binary->right || parts.size() == kMaxJoinParts) return nullptr;
            // Pure operands cannot replace the cells they are read from.
            const CompiledExpr* part = expr(*binary->right, true);
            if (!part->pure) return nullptr;
            parts.push_back(part);
            at = binary->left.get();
        }
        CompiledExpr& joins = make(*assign.value, &CompiledRun::walk, false);
        joins.args = std::move(parts);
        CompiledStmt& out = make_stmt(source, &CompiledRun::grow_local);
        out.expr = &joins;
        out.index = slot;
        out.type = &info.slot_types[static_cast<size_t>(slot)];
        out.fit = Fit::String;
        return &out;
    }

    const CompiledStmt* assignment(const Stmt& source, const Assign& assign) {
        if (!assign.target || !assign.value) return walked_stmt(source);
        const auto* name = std::get_if<Name>(&assign.target->node);
        if (!name) return walked_stmt(source);
        if (name->slot >= 0 && static_cast<size_t>(name->slot) < info.slot_types.size()) {
            if (fit_of(info.slot_types[static_cast<size_t>(name->slot)]) == Fit::String &&
                grows_text(assign, name->slot)) {
                const CompiledStmt* grown = growth(source, assign, name->slot);
                return grown ? grown : walked_stmt(source);
            }
            CompiledStmt& out = make_stmt(source, &CompiledRun::assign_local);
            out.expr = expr(*assign.value, false);
            out.index = name->slot;
            out.type = &info.slot_types[static_cast<size_t>(name->slot)];
            out.fit = fit_of(*out.type);
            out.name = name->name;
            if (updates_in_place(out)) out.run = &CompiledRun::update_local;
            return &out;
        }
        if (name->slot == SLOT_BY_NAME) {
            CompiledStmt& out = make_stmt(source, &CompiledRun::assign_global);
            out.expr = expr(*assign.value, false);
            out.name = name->name;
            // Whether it is a string that grows is known only when it runs.
            out.grows = grows_text(assign, SLOT_BY_NAME);
            if (updates_top(*out.expr, name->name)) out.run = &CompiledRun::update_global;
            return &out;
        }
        if (name->slot <= SLOT_FIELD0) {
            CompiledStmt& out = make_stmt(source, &CompiledRun::assign_field);
            out.expr = expr(*assign.value, false);
            out.index = static_cast<int32_t>(field_index(name->slot));
            out.name = name->name;
            if (updates_field_in_place(out)) out.run = &CompiledRun::update_field;
            return &out;
        }
        return walked_stmt(source);
    }
};

namespace {

// The statements that have a `fast` form, and that form.
struct FastForm {
    StmtFn run;
    StmtFn fast;
};

constexpr FastForm kFastForms[] = {
    {&CompiledRun::block, &CompiledRun::block_fast},
    {&CompiledRun::expr_stmt, &CompiledRun::expr_stmt_fast},
    {&CompiledRun::append_stmt, &CompiledRun::append_stmt_fast},
    {&CompiledRun::return_value, &CompiledRun::return_value_fast},
    {&CompiledRun::return_local, &CompiledRun::return_local_fast},
    {&CompiledRun::return_binary, &CompiledRun::return_binary_fast},
    {&CompiledRun::branch, &CompiledRun::branch_fast},
    {&CompiledRun::return_if, &CompiledRun::return_if_fast},
    {&CompiledRun::declare, &CompiledRun::declare_fast},
    {&CompiledRun::declare_default, &CompiledRun::declare_default_fast},
};

// Gives the statements made since the `first` their `fast` form, once their
// `run` is settled.
void settle_fast_forms(CompiledCode& code, size_t first) {
    for (size_t k = first; k < code.stmts.size(); ++k) {
        CompiledStmt& stmt = code.stmts[k];
        stmt.fast = stmt.run;
        for (const FastForm& form : kFastForms) {
            if (stmt.run == form.run) stmt.fast = form.fast;
        }
    }
}

// How many levels below `c` the deepest statement lies that runs its `fast`
// steps when `c` does; a statement that keeps its checks needs no room.
int fast_levels(const CompiledStmt& c) {
    int below = 0;
    auto room = [&below](const CompiledStmt* inner) {
        if (inner && inner->fast != inner->run) below = std::max(below, 1 + fast_levels(*inner));
    };
    for (const CompiledStmt* inner : c.stmts)
        room(inner);
    room(c.first);
    room(c.second);
    return c.sealed ? std::max(below, kSealedReach) : below;
}

bool reference_requested() {
    static const bool requested = [] {
        const char* value = std::getenv("CORVANTIS_REFERENCE");
        return value && *value && std::string_view(value) != "0";
    }();
    return requested;
}

}  // namespace

// Built and released here, beside the compiled code the evaluator owns: both
// need that code's type whole.
Evaluator::Evaluator(const ResolveResult& resolved_in, std::string globals_namespace_in,
                     bool echo_in)
    : resolved(&resolved_in),
      globals_namespace(std::move(globals_namespace_in)),
      echo(echo_in),
      reference(reference_requested()),
      max_depth(static_cast<unsigned>(read_max_depth())),
      division_digits(static_cast<unsigned>(read_division_digits())),
      small_ints(lasting_ints()),
      truths{&bool_value(false), &bool_value(true)},
      nil(&nil_value()) {}

Evaluator::~Evaluator() = default;

int Evaluator::exec_top(const Stmt& stmt) {
    // Top-level code belongs to no capsule: it has no frame cells, and every
    // variable it names is a library variable.
    static const CapsuleInfo top_level;
    if (!compiled) compiled = std::make_unique<CompiledCode>();
    size_t first = compiled->stmts.size();
    Compiler compiler{*this, *compiled, top_level};
    const CompiledStmt& code = *compiler.stmt(stmt);
    settle_fast_forms(*compiled, first);
    return code.run(*this, code);
}

const CompiledBody& Evaluator::body_of(const CapsuleInfo& info) {
    const CompiledBody*& known = bodies.at(&info);
    if (known) return *known;
    if (!compiled) compiled = std::make_unique<CompiledCode>();
    CompiledBody& body = compiled->bodies.emplace_back();
    body.info = &info;
    body.cells = frame_size(info);
    for (size_t k = 0; k < info.arity && k < info.slot_types.size(); ++k) {
        body.param_fits.push_back(fit_of(info.slot_types[k]));
    }
    if (info.decl && info.decl->body) {
        size_t first = compiled->stmts.size();
        Compiler compiler{*this, *compiled, info};
        body.body = compiler.stmt(*info.decl->body);
        settle_fast_forms(*compiled, first);
        if (body.body->fast != body.body->run) body.levels = fast_levels(*body.body);
    }
    // Looked up again: nothing above touches the table, but the entry is
    // taken fresh rather than trusted across the compile.
    bodies.at(&info) = &body;
    return body;
}

}  // namespace corvantis
