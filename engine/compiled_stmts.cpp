// Running compiled statements (see engine/compiled.h): blocks, returns,
// branches, loops, declarations, assignments and number updates in place.
// Every function takes the same steps, checks and messages as the tree
// walker's exec for the same node; off the common path it hands the
// statement, or the part that needs a message, to the walker.
#include <string>
#include <utility>

#include "engine/compiled.h"
#include "engine/compiled_steps.h"
#include "engine/list_steps.h"
#include "eval/display.h"
#include "runtime/interrupt.h"

namespace corvantis {

using namespace compiled_steps;

int CompiledRun::walk_stmt(Evaluator& ev, const CompiledStmt& c) {
    return ev.exec(*c.source);
}

namespace {

// Each statement below is run with all its checks (`kChecked`), or without
// the nesting limit's in a body whose entry found it out of reach (see
// `refused`); the two forms are the records' `run` and `fast`.

template <bool kChecked>
int expr_stmt_as(Evaluator& ev, const CompiledStmt& c) {
    if (refused<kChecked>(ev, c)) return 0;
    DepthGuard level(ev.depth);
    ValueRef hold;
    c.expr->run(ev, *c.expr, hold);
    return 0;
}

// xs.append(e) as a statement: its value, nil, is never looked at, and the
// common case of a whole number appended to a local list of numbers is taken
// here, without a handle for that value.
template <bool kChecked>
int append_stmt_as(Evaluator& ev, const CompiledStmt& c) {
    if (refused<kChecked>(ev, c)) return 0;
    DepthGuard level(ev.depth);
    if (append_whole(ev, *c.expr)) return 0;
    ValueRef hold;
    c.expr->run(ev, *c.expr, hold);
    return 0;
}

template <bool kChecked>
int return_value_as(Evaluator& ev, const CompiledStmt& c) {
    if (refused<kChecked>(ev, c)) return 0;
    DepthGuard level(ev.depth);
    return give_value(ev, c);
}

template <bool kChecked>
int return_local_as(Evaluator& ev, const CompiledStmt& c) {
    if (refused<kChecked>(ev, c)) return 0;
    DepthGuard level(ev.depth);
    return give_local(ev, c);
}

template <bool kChecked>
int branch_as(Evaluator& ev, const CompiledStmt& c) {
    if (refused<kChecked>(ev, c)) return 0;
    DepthGuard level(ev.depth);
    bool yes = false;
    if (!condition(ev, *c.expr, yes)) return 0;
    const CompiledStmt* next = yes ? c.first : c.second;
    return next ? run_stmt<kChecked>(ev, *next) : 0;
}

}  // namespace

int CompiledRun::block(Evaluator& ev, const CompiledStmt& c) {
    return run_block<true>(ev, c);
}

int CompiledRun::block_fast(Evaluator& ev, const CompiledStmt& c) {
    return run_block<false>(ev, c);
}

int CompiledRun::expr_stmt(Evaluator& ev, const CompiledStmt& c) {
    return expr_stmt_as<true>(ev, c);
}

int CompiledRun::expr_stmt_fast(Evaluator& ev, const CompiledStmt& c) {
    return expr_stmt_as<false>(ev, c);
}

// Everything an append takes on its common path is taken in line.
[[gnu::flatten]] int CompiledRun::append_stmt(Evaluator& ev, const CompiledStmt& c) {
    return append_stmt_as<true>(ev, c);
}

[[gnu::flatten]] int CompiledRun::append_stmt_fast(Evaluator& ev, const CompiledStmt& c) {
    return append_stmt_as<false>(ev, c);
}

int CompiledRun::return_value(Evaluator& ev, const CompiledStmt& c) {
    return return_value_as<true>(ev, c);
}

int CompiledRun::return_value_fast(Evaluator& ev, const CompiledStmt& c) {
    return return_value_as<false>(ev, c);
}

int CompiledRun::return_local(Evaluator& ev, const CompiledStmt& c) {
    return return_local_as<true>(ev, c);
}

int CompiledRun::return_local_fast(Evaluator& ev, const CompiledStmt& c) {
    return return_local_as<false>(ev, c);
}

int CompiledRun::branch(Evaluator& ev, const CompiledStmt& c) {
    return branch_as<true>(ev, c);
}

int CompiledRun::branch_fast(Evaluator& ev, const CompiledStmt& c) {
    return branch_as<false>(ev, c);
}

int CompiledRun::return_if(Evaluator& ev, const CompiledStmt& c) {
    return return_if_as<true>(ev, c);
}

int CompiledRun::return_if_fast(Evaluator& ev, const CompiledStmt& c) {
    return return_if_as<false>(ev, c);
}

int CompiledRun::while_loop(Evaluator& ev, const CompiledStmt& c) {
    if (stmt_refused(ev, c)) return 0;
    DepthGuard level(ev.depth);
    for (;;) {
        bool yes = false;
        if (!condition(ev, *c.expr, yes) || !yes) return 0;
        if (c.first && run_stmt(ev, *c.first) == 1) return 1;
        if (ev.failed) return 0;
    }
}

int CompiledRun::for_loop(Evaluator& ev, const CompiledStmt& c) {
    if (stmt_refused(ev, c)) return 0;
    DepthGuard level(ev.depth);
    if (c.init && c.init->run(ev, *c.init) == 1) return 1;
    if (ev.failed) return 0;
    for (;;) {
        bool yes = true;
        if (c.expr && (!condition(ev, *c.expr, yes) || !yes)) return 0;
        if (c.first && run_stmt(ev, *c.first) == 1) return 1;
        if (ev.failed) return 0;
        if (c.second && c.second->run(ev, *c.second) == 1) return 1;
        if (ev.failed) return 0;
    }
}

namespace {

// Stores a declared local's first value in its cell.
int bind(Evaluator& ev, const CompiledStmt& c, ValueRef value) {
    if (ev.frame && static_cast<size_t>(c.index) < ev.frame->cells.size()) {
        ev.frame->cells[static_cast<size_t>(c.index)] = std::move(value);
        return 0;
    }
    ev.write_slot(Slot{c.index, std::string(), std::string(c.name), true}, std::move(value),
                  c.source->span);
    return 0;
}

template <bool kChecked>
int declare_as(Evaluator& ev, const CompiledStmt& c) {
    if (refused<kChecked>(ev, c)) return 0;
    DepthGuard level(ev.depth);
    ValueRef value;
    if (!run(ev, *c.expr, value)) return 0;
    if (!fits_as(c.fit, *c.type, *value)) {
        ev.fail(c.expr->source->span, "cannot initialise " + unparse(*c.type) + " " +
                                          std::string(c.name) + " with " + to_string(*value));
        return 0;
    }
    return bind(ev, c, std::move(value));
}

// A list local declared again without a value, over a list that only its
// cell holds, whose body only that list holds: nothing else can see the list,
// so it is emptied where it lies and keeps its room. False, having changed
// nothing, otherwise.
bool emptied_in_place(Evaluator& ev, const CompiledStmt& c) {
    size_t index = static_cast<size_t>(c.index);
    if (!ev.frame || index >= ev.frame->cells.size() || c.type->family != "container" ||
        c.type->name != "list") {
        return false;
    }
    auto* items = sole_body<std::vector<ValueRef>>(ev.frame->cells[index]);
    if (!items || items->empty()) return false;
    empty_with_room(*items);
    return true;
}

template <bool kChecked>
int declare_default_as(Evaluator& ev, const CompiledStmt& c) {
    if (refused<kChecked>(ev, c)) return 0;
    DepthGuard level(ev.depth);
    if (emptied_in_place(ev, c)) return 0;
    return bind(ev, c, default_ref(*c.type));
}

}  // namespace

int CompiledRun::declare(Evaluator& ev, const CompiledStmt& c) {
    return declare_as<true>(ev, c);
}

int CompiledRun::declare_fast(Evaluator& ev, const CompiledStmt& c) {
    return declare_as<false>(ev, c);
}

int CompiledRun::declare_default(Evaluator& ev, const CompiledStmt& c) {
    return declare_default_as<true>(ev, c);
}

int CompiledRun::declare_default_fast(Evaluator& ev, const CompiledStmt& c) {
    return declare_default_as<false>(ev, c);
}

namespace {

// Stores a whole number in a number local's cell: where the old number lies
// when the cell is its one holder, so that a variable changed in a loop takes
// no new block for each value. Only the evaluator makes values with a count of
// their own, always as non-const ones.
[[gnu::always_inline]] inline void store_whole(const Evaluator& ev, ValueRef& cell, long long v) {
    if (cell.use_count() == 1) {
        if (auto* number = std::get_if<Number>(const_cast<Value*>(cell.get()))) {
            *number = Number::from_small(v, 0);
            return;
        }
    }
    CompiledRun::put_whole(ev, v, cell);
}

}  // namespace

int CompiledRun::assign_local(Evaluator& ev, const CompiledStmt& c) {
    if (!own_local(ev, c.index)) return ev.exec(*c.source);
    size_t index = static_cast<size_t>(c.index);
    if (stmt_refused(ev, c)) return 0;
    DepthGuard level(ev.depth);
    Whole whole;
    if (c.fit == Fit::Number && any_whole(ev, *c.expr, whole) && whole.kind == Whole::Integer) {
        store_whole(ev, ev.frame->cells[index], whole.integer);
        return 0;
    }
    ValueRef value;
    if (!run(ev, *c.expr, value)) return 0;
    if (!fits_as(c.fit, *c.type, *value)) {
        ev.fail(c.expr->source->span, "cannot assign " + to_string(*value) + " to " +
                                          unparse(*c.type) + " " + std::string(c.name));
        return 0;
    }
    ev.frame->cells[index] = std::move(value);
    return 0;
}

namespace {

// i = i + 1 and the like: a whole number only the variable holds, and a whole
// literal, worked out where the number lies, with no operand to run. False,
// having changed nothing, when the general path has to take the statement.
[[gnu::always_inline]] inline bool step_in_place(const Evaluator& ev, const CompiledStmt& c) {
    const CompiledExpr& binary = *c.expr;
    size_t index = static_cast<size_t>(c.index);
    // The statement, its operator and the literal each count one level.
    if (!binary.right->whole_literal || !ev.frame || index >= ev.frame->cells.size() ||
        ev.depth + 2 >= static_cast<int>(ev.max_depth) || interrupt_requested()) {
        return false;
    }
    ValueRef& cell = ev.frame->cells[index];
    const Value* value = cell.get();
    const Number* number = value ? std::get_if<Number>(value) : nullptr;
    long long x = 0;
    if (!number || !number->small_whole(x)) return false;
    Whole whole = whole_fast(binary.op, x, binary.right->whole);
    if (whole.kind != Whole::Integer) return false;
    if (cell.use_count() == 1) {
        // Only the evaluator makes values with a count of their own, always
        // as non-const ones.
        *const_cast<Number*>(number) = Number::from_small(whole.integer, 0);
    } else {
        // A lasting number (a small counter) or one shared with another
        // holder: the cell takes the successor's own handle.
        CompiledRun::put_whole(ev, whole.integer, cell);
    }
    return true;
}

}  // namespace

namespace {

// Stores a + b, a - b or a * b (`op`) into `cell`, which holds a: a value only
// the cell holds takes its successor in place, in its own block.
void step_number(ValueRef& cell, BinOp op, const Number& a, const Number& b) {
    long long x = 0, y = 0;
    Whole whole;
    if (a.small_whole(x) && b.small_whole(y)) whole = whole_fast(op, x, y);
    Number result =
        whole.kind == Whole::Integer ? Number::from_small(whole.integer, 0) : number_step(op, a, b);
    if (cell.use_count() == 1) {
        *std::get_if<Number>(const_cast<Value*>(cell.get())) = std::move(result);
    } else {
        cell = number_value(result);
    }
}

}  // namespace

int CompiledRun::update_local(Evaluator& ev, const CompiledStmt& c) {
    if (step_in_place(ev, c)) return 0;
    return update_general(ev, c);
}

int CompiledRun::update_general(Evaluator& ev, const CompiledStmt& c) {
    size_t index = static_cast<size_t>(c.index);
    // The statement, its operator and the operator's left operand each count
    // one level; near the limit, or off the common path, the general
    // assignment takes every step in turn.
    if (!ev.frame || !ev.capsule || index >= ev.frame->cells.size() ||
        index >= ev.capsule->slot_types.size() || !ev.frame->cells[index] ||
        ev.depth + 2 >= static_cast<int>(ev.max_depth) || interrupt_requested()) {
        return assign_local(ev, c);
    }
    const CompiledExpr& binary = *c.expr;
    DepthGuard statement_level(ev.depth);
    DepthGuard operator_level(ev.depth);
    ValueRef right_hold;
    const Value* right = run(ev, *binary.right, right_hold);
    if (!right) return 0;
    // The right operand changes no variable, so the cell still holds the value
    // it held when the statement began.
    ValueRef& cell = ev.frame->cells[index];
    const Number* a = std::get_if<Number>(cell.get());
    const Number* b = std::get_if<Number>(right);
    if (a && b) {
        step_number(cell, binary.op, *a, *b);
        return 0;
    }
    const auto& node = *std::get_if<Binary>(&binary.source->node);
    ValueRef value = ev.apply_binary(binary.op, node.op, *cell, *right, binary.source->span);
    if (!value || !ev.errors.empty()) return 0;
    if (!fits_as(c.fit, *c.type, *value)) {
        ev.fail(binary.source->span, "cannot assign " + to_string(*value) + " to " +
                                         unparse(*c.type) + " " + std::string(c.name));
        return 0;
    }
    cell = std::move(value);
    return 0;
}

int CompiledRun::assign_field(Evaluator& ev, const CompiledStmt& c) {
    if (stmt_refused(ev, c)) return 0;
    DepthGuard level(ev.depth);
    ValueRef value;
    if (!run(ev, *c.expr, value)) return 0;
    size_t index = static_cast<size_t>(c.index);
    Object* object = ev.receiver;
    if (object && object->suit && index < object->suit->fields.size()) {
        const Type& type = object->suit->fields[index].type;
        if (!fits(type, *value)) {
            ev.fail(c.expr->source->span, "cannot assign " + to_string(*value) + " to " +
                                              unparse(type) + " " + std::string(c.name));
            return 0;
        }
    }
    const Span& target_span = std::get_if<Assign>(&c.source->node)->target->span;
    if (object && index < object->field_count) {
        object->set_field(index, std::move(value));
        return 0;
    }
    ev.write_slot(Slot{field_code(index), std::string(), std::string(c.name), true},
                  std::move(value), target_span);
    return 0;
}

int CompiledRun::update_field(Evaluator& ev, const CompiledStmt& c) {
    size_t index = static_cast<size_t>(c.index);
    Object* object = ev.receiver;
    // Only a number field of an instance no other thread can reach is
    // changed where it lies. The statement, its operator and the operator's
    // left operand each count one level; near the limit, or off the common
    // path, the general assignment takes every step in turn.
    if (!object || object->is_shared() || !object->suit || index >= object->field_count ||
        index >= object->suit->fields.size() || ev.depth + 2 >= static_cast<int>(ev.max_depth)) {
        return assign_field(ev, c);
    }
    ValueRef& cell = object->fields[index].unsynchronized();
    const Number* a = cell ? std::get_if<Number>(cell.get()) : nullptr;
    if (!a) return assign_field(ev, c);
    if (stmt_refused(ev, c)) return 0;
    const CompiledExpr& binary = *c.expr;
    DepthGuard statement_level(ev.depth);
    DepthGuard operator_level(ev.depth);
    ValueRef right_hold;
    const Value* right = run(ev, *binary.right, right_hold);
    if (!right) return 0;
    // The right operand runs nothing and changes no variable, so the field
    // still holds the value it held when the statement began.
    const Number* b = std::get_if<Number>(right);
    const Type& type = object->suit->fields[index].type;
    if (!b || !fits(type, *cell)) {
        const auto& node = *std::get_if<Binary>(&binary.source->node);
        ValueRef value = ev.apply_binary(binary.op, node.op, *cell, *right, binary.source->span);
        if (!value || !ev.errors.empty()) return 0;
        if (!fits(type, *value)) {
            ev.fail(binary.source->span, "cannot assign " + to_string(*value) + " to " +
                                             unparse(type) + " " + std::string(c.name));
            return 0;
        }
        cell = std::move(value);
        return 0;
    }
    step_number(cell, binary.op, *a, *b);
    return 0;
}

}  // namespace corvantis
