#pragma once

// The steps every compiled record takes the way the tree walker takes them:
// the nesting and statement checks, and running an operand.

#include <string>
#include <utility>

#include "eval/compiled.h"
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

// A result the evaluator just made: owned by `hold`, null after an error.
inline const Value* held(const Evaluator& ev, ValueRef& hold) {
    return ev.errors.empty() ? hold.get() : nullptr;
}

// Runs a compiled expression and keeps its result alive in `hold`.
inline const Value* run(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    const Value* value = c.run(ev, c, hold);
    return value && ev.errors.empty() ? value : nullptr;
}

}  // namespace corvantis::compiled_steps
