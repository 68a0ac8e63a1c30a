#pragma once

// The steps compiled expressions and compiled statements share, the way the
// tree walker takes them: the nesting and statement checks, running an
// operand, reading locals and literals where they lie, a condition, a block.
// They are inline because they sit on the hottest paths (a call runs its
// body's block in place), which a call across files would lengthen.

#include <string>
#include <utility>

#include "engine/compiled.h"
#include "runtime/interrupt.h"

namespace corvantis::compiled_steps {

inline bool too_deep(const Evaluator& ev) {
    return ev.depth >= static_cast<int>(ev.max_depth);
}

// The failures below are kept out of line, so that the paths that succeed
// set up no room for the message they never build.
[[gnu::noinline, gnu::cold]] inline const Value* expr_too_deep(Evaluator& ev,
                                                               const CompiledExpr& c) {
    ev.fail(c.source->span, nesting_message(ev.max_depth));
    return nullptr;
}

// The checks every statement makes before it runs, as exec makes them: a
// Ctrl-C at the prompt, then the nesting limit. True after recording why.
[[gnu::noinline, gnu::cold]] inline void refuse(Evaluator& ev, const CompiledStmt& c,
                                                std::string message) {
    ev.fail(c.source->span, std::move(message));
}

[[gnu::always_inline]] inline bool stmt_refused(Evaluator& ev, const CompiledStmt& c) {
    if (interrupt_requested()) [[unlikely]] {
        refuse(ev, c, std::string(kInterruptedMessage));
        return true;
    }
    if (too_deep(ev)) [[unlikely]] {
        refuse(ev, c, stack_overflow_message(ev.max_depth));
        return true;
    }
    if (--ev.steps_left == 0) [[unlikely]] {
        refuse(ev, c, std::string(kBudgetSpentMessage));
        return true;
    }
    return false;
}

// a + b, a - b or a * b (`op` is_step), exactly.
inline Number number_step(BinOp op, const Number& a, const Number& b) {
    return op == BinOp::Add   ? Number::add(a, b)
           : op == BinOp::Sub ? Number::sub(a, b)
                              : Number::mul(a, b);
}

// The body (text, list or map) behind a local's value, when the cell and the value are its only
// holders, so that nobody else can see it change.
template <class Body>
Body* sole_body(const ValueRef& cell) {
    const auto* body = std::get_if<std::shared_ptr<const Body>>(cell.get());
    if (!body || !*body || cell.use_count() != 1 || body->use_count() != 1) return nullptr;
    // Bodies are made as mutable objects and only handed out as const.
    return const_cast<Body*>(body->get());
}

// A result the evaluator just made: owned by `hold`, null after an error.
inline const Value* held(const Evaluator& ev, ValueRef& hold) {
    return ev.failed ? nullptr : hold.get();
}

// Runs a compiled expression and keeps its result alive in `hold`.
inline const Value* run(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    const Value* value = c.run(ev, c, hold);
    return value && !ev.failed ? value : nullptr;
}

}  // namespace corvantis::compiled_steps

namespace corvantis {

using namespace compiled_steps;

// A whole number's value: a lasting one without a call when it is small.
[[gnu::always_inline]] inline ValueRef CompiledRun::whole_value(const Evaluator& ev, long long v) {
    if (v >= kLastingMin && v <= kLastingMax) return ev.small_ints[v - kLastingMin];
    return number_value(v);
}

// A handle made and then moved into place is written in two halves and read
// back whole, which the processor cannot forward from its stores: on the
// hottest paths that wait costs more than the rest of the step.
[[gnu::always_inline]] inline void CompiledRun::put_whole(const Evaluator& ev, long long v,
                                                          ValueRef& out) {
    if (v >= kLastingMin && v <= kLastingMax) {
        out = ev.small_ints[v - kLastingMin];
    } else {
        out = number_value(v);
    }
}

[[gnu::always_inline]] inline const Value* CompiledRun::hold_whole(const Evaluator& ev,
                                                                   const Whole& whole,
                                                                   ValueRef& hold) {
    // Assigned in two branches rather than through ?:, which would make a
    // temporary handle first.
    if (whole.kind == Whole::Truth) {
        hold = *ev.truths[whole.truth];
    } else {
        put_whole(ev, whole.integer, hold);
    }
    return hold.get();
}

// Whether a local's slot is in the running capsule's own frame; outside it
// the walker's general path words what is wrong.
[[gnu::always_inline]] inline bool own_local(const Evaluator& ev, int32_t slot) {
    size_t index = static_cast<size_t>(slot);
    return ev.frame && ev.capsule && index < ev.frame->cells.size() &&
           index < ev.capsule->slot_types.size();
}

// An operand that is a local or a literal, read where it lies; null when
// reading it needs a message, which the general path then words.
[[gnu::always_inline]] inline const Value* CompiledRun::leaf(const Evaluator& ev,
                                                             const CompiledExpr& c) {
    if (c.run == &CompiledRun::constant) return c.constant.get();
    size_t index = static_cast<size_t>(c.index);
    return ev.frame && index < ev.frame->cells.size() ? ev.frame->cells[index].get() : nullptr;
}

namespace compiled_steps {

// Runs an operand, reading a local or literal where it lies: always when it
// is the `last` thing run before its value is used, else when its record may
// lend its value (CompiledExpr::borrow). Either way the value is the one its
// record would give, one level down.
[[gnu::always_inline]] inline const Value* operand(Evaluator& ev, const CompiledExpr& c,
                                                   ValueRef& hold, bool last) {
    if ((last || c.borrow) && is_leaf(c) && !too_deep(ev)) {
        if (const Value* value = CompiledRun::leaf(ev, c)) return value;
    }
    return run(ev, c, hold);
}

// The handle of a leaf operand that `operand` read where it lies, for a
// caller that has to hand the value on after all: the frame is unchanged
// since, so the cell is still there.
inline const ValueRef& leaf_handle(const Evaluator& ev, const CompiledExpr& c) {
    if (c.run == &CompiledRun::constant) return c.constant;
    return ev.frame->cells[static_cast<size_t>(c.index)];
}

// A leaf operand's value as a whole number in 64 bits; false when it is not
// one or reading it needs a message.
[[gnu::always_inline]] inline bool leaf_whole_operand(const Evaluator& ev, const CompiledExpr& c,
                                                      long long& out) {
    if (c.whole_literal) {
        out = c.whole;
        return true;
    }
    const Value* value = CompiledRun::leaf(ev, c);
    const Number* number = value ? std::get_if<Number>(value) : nullptr;
    return number && number->small_whole(out);
}

}  // namespace compiled_steps

// An operator whose operands are both locals or literals, worked out without
// a call or a handle when both are whole numbers in 64 bits; false, having
// changed nothing, for anything else. A deeper tree of such operators
// (CompiledExpr::height) is left to tree_whole.
[[gnu::always_inline]] inline bool CompiledRun::leaf_whole(const Evaluator& ev,
                                                           const CompiledExpr& c, Whole& out) {
    // The operator and its operands each count one level.
    if (c.height != 1 || ev.depth + 1 >= static_cast<int>(ev.max_depth)) return false;
    long long x = 0, y = 0;
    if (!leaf_whole_operand(ev, *c.left, x) || !leaf_whole_operand(ev, *c.right, y)) return false;
    out = whole_fast(c.op, x, y);
    return out.kind != Whole::None;
}

// leaf_whole, or tree_whole for a deeper tree.
[[gnu::always_inline]] inline bool CompiledRun::any_whole(const Evaluator& ev,
                                                          const CompiledExpr& c, Whole& out) {
    if (leaf_whole(ev, c, out)) return true;
    if (c.height <= 1) return false;
    out = tree_whole(ev, c);
    return out.kind != Whole::None;
}

// A local, or an operator on locals and literals that stays in whole
// numbers, worked out without a call; null when the record's own function
// has to run. Takes the same checks as those functions.
[[gnu::always_inline]] inline const Value* CompiledRun::quick(const Evaluator& ev,
                                                              const CompiledExpr& c,
                                                              ValueRef& hold) {
    if (c.run == &CompiledRun::local) {
        size_t index = static_cast<size_t>(c.index);
        if (ev.depth < static_cast<int>(ev.max_depth) && ev.frame &&
            index < ev.frame->cells.size()) {
            const ValueRef& cell = ev.frame->cells[index];
            if (cell && c.borrow) return cell.get();
            if (cell) {
                hold = cell;
                return hold.get();
            }
        }
    } else if (c.run == &CompiledRun::binary) {
        Whole whole;
        if (leaf_whole(ev, c, whole)) return hold_whole(ev, whole, hold);
    }
    return nullptr;
}

namespace compiled_steps {

[[gnu::always_inline]] inline bool condition(Evaluator& ev, const CompiledExpr& c, bool& out) {
    Whole quick;
    if (c.run == &CompiledRun::binary && CompiledRun::leaf_whole(ev, c, quick) &&
        quick.kind == Whole::Truth) {
        out = quick.truth;
        return true;
    }
    ValueRef hold;
    const Value* value = run(ev, c, hold);
    if (!value) return false;
    if (const bool* b = std::get_if<bool>(value)) {
        out = *b;
        return true;
    }
    return ev.condition_of(*value, *c.source, out);
}

// A statement's checks on the way it is run: every check with `kChecked`,
// else all but the nesting limit's. A body is run without that one when its
// call found, on entry, the limit out of reach of its deepest statement
// (CompiledBody::levels). A Ctrl-C and the statement budget are still
// checked at every statement: a Ctrl-C stops the run before the next one,
// and the budget can run out in a capsule the body calls.
template <bool kChecked>
[[gnu::always_inline]] inline bool refused(Evaluator& ev, const CompiledStmt& c) {
    if constexpr (kChecked) {
        return stmt_refused(ev, c);
    } else {
        if (interrupt_requested()) [[unlikely]] {
            refuse(ev, c, std::string(kInterruptedMessage));
            return true;
        }
        if (--ev.steps_left == 0) [[unlikely]] {
            refuse(ev, c, std::string(kBudgetSpentMessage));
            return true;
        }
        return false;
    }
}

// A return statement's value, left in `returned`, once the statement's own
// checks are taken: 1, or 0 after an error. `returned` is empty while a body
// runs, so a swap hands the value over; it is cheaper than a move assignment,
// which is not taken in line here.
[[gnu::always_inline]] inline int give_value(Evaluator& ev, const CompiledStmt& c) {
    ValueRef hold;
    if ((!CompiledRun::quick(ev, *c.expr, hold) && !run(ev, *c.expr, hold)) || !hold) return 0;
    ev.returned.swap(hold);
    return 1;
}

// As give_value for the return of a local of the running capsule. The value
// leaves its cell rather than being copied out of it: the frame is given back
// as soon as the return has run, and nothing in it runs in between.
[[gnu::always_inline]] inline int give_local(Evaluator& ev, const CompiledStmt& c) {
    size_t index = static_cast<size_t>(c.expr->index);
    if (!too_deep(ev) && ev.frame && index < ev.frame->cells.size()) {
        ValueRef& cell = ev.frame->cells[index];
        if (cell) {
            ev.returned.swap(cell);
            return 1;
        }
    }
    return give_value(ev, c);
}

// if (condition) { return value } with no else: the block and the return
// inside it take their checks at once when neither can fail them, and the
// return runs in place. Taken in place where a body runs its statements
// without their nesting checks: a recursion most often starts with one.
// A sealed branch (CompiledStmt::sealed) in a body whose entry found the
// limit beyond its reach: the common case, two whole numbers compared and a
// local returned, taken without counting levels, since no check can fail.
// Anything else is left to the steps return_if_as takes, with nothing done:
// comparing two locals or literals changes nothing.
[[gnu::always_inline]] inline bool sealed_return(Evaluator& ev, const CompiledStmt& c,
                                                 int& result) {
    const CompiledExpr& test = *c.expr;
    long long x = 0, y = 0;
    if (!leaf_whole_operand(ev, *test.left, x) || !leaf_whole_operand(ev, *test.right, y)) {
        return false;
    }
    Whole whole = whole_fast(test.op, x, y);
    if (whole.kind != Whole::Truth) return false;
    if (!whole.truth) {
        result = 0;
        return true;
    }
    const CompiledStmt& give = *c.first->stmts[0];
    // The block and the return each count a statement.
    if (interrupt_requested() || ev.steps_left <= 2) return false;
    size_t index = static_cast<size_t>(give.expr->index);
    if (!ev.frame || index >= ev.frame->cells.size() || !ev.frame->cells[index]) return false;
    ev.steps_left -= 2;
    ev.returned.swap(ev.frame->cells[index]);
    result = 1;
    return true;
}

template <bool kChecked>
[[gnu::always_inline]] inline int return_if_as(Evaluator& ev, const CompiledStmt& c) {
    if (refused<kChecked>(ev, c)) return 0;
    if constexpr (!kChecked) {
        int result = 0;
        if (c.sealed && sealed_return(ev, c, result)) return result;
    }
    DepthGuard level(ev.depth);
    bool yes = false;
    if (!condition(ev, *c.expr, yes) || !yes) return 0;
    // The block counts a level and a statement, and so does the return.
    if (interrupt_requested() || (kChecked && ev.depth + 1 >= static_cast<int>(ev.max_depth)) ||
        ev.steps_left <= 2) {
        return kChecked ? c.first->run(ev, *c.first) : c.first->fast(ev, *c.first);
    }
    ev.steps_left -= 2;
    const CompiledStmt& give = *c.first->stmts[0];
    ev.depth += 2;
    int result =
        give.run == &CompiledRun::return_local ? give_local(ev, give) : give_value(ev, give);
    ev.depth -= 2;
    return result;
}

// Runs a statement with or without its checks (see `refused`).
template <bool kChecked>
[[gnu::always_inline]] inline int run_one(Evaluator& ev, const CompiledStmt& c) {
    if constexpr (kChecked) {
        return c.run(ev, c);
    } else {
        return c.fast(ev, c);
    }
}

// A block's steps. Taken in place wherever a block is run by a call or a
// branch, the most common places, which saves a call for every capsule body.
template <bool kChecked = true>
[[gnu::always_inline]] inline int run_block(Evaluator& ev, const CompiledStmt& c) {
    if (refused<kChecked>(ev, c)) return 0;
    DepthGuard level(ev.depth);
    for (const CompiledStmt* stmt : c.stmts) {
        if (ev.failed) return 0;
        if (run_one<kChecked>(ev, *stmt) == 1) return 1;
    }
    return 0;
}

// Runs a statement, a block in place.
template <bool kChecked = true>
[[gnu::always_inline]] inline int run_stmt(Evaluator& ev, const CompiledStmt& c) {
    return c.run == &CompiledRun::block ? run_block<kChecked>(ev, c) : run_one<kChecked>(ev, c);
}

}  // namespace compiled_steps

}  // namespace corvantis
