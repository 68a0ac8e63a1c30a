#pragma once

// Changing a local list or map where it lies: the steps the compiled append
// expression and the compiled append statement share.

#include <span>
#include <vector>

#include "engine/compiled_steps.h"
#include "value/blocks.h"

namespace corvantis::compiled_steps {

// xs.append(i) (`c`, run at the evaluator's depth) on a list of numbers,
// where i is a whole number: both locals, the list's value and body held by
// its cell alone, i's value by its cell alone or lasting. The item is made
// from i's integer where it lies in the list, and i keeps its block for its
// next value. False, having changed nothing, otherwise: the general path
// then takes every step.
[[gnu::always_inline]] inline bool append_whole(Evaluator& ev, const CompiledExpr& c) {
    const CompiledExpr& arg = *c.args[0];
    // The call and its argument each count one level.
    if (arg.run != &CompiledRun::local || c.fit != Fit::Number ||
        ev.depth + 1 >= static_cast<int>(ev.max_depth) || !own_local(ev, c.index) || ev.failed) {
        return false;
    }
    std::span<ValueRef> cells = ev.frame->cells;
    size_t from = static_cast<size_t>(arg.index);
    if (from >= cells.size()) return false;
    const ValueRef& source = cells[from];
    const ValueRef& target = cells[static_cast<size_t>(c.index)];
    // A lasting value (no count) is shared as it is, any other one copied.
    if (!source || !target || source.use_count() > 1) return false;
    const auto* number = std::get_if<Number>(source.get());
    long long v = 0;
    if (!number || !number->small_whole(v)) return false;
    auto* items = sole_body<std::vector<ValueRef>>(target);
    if (!items) return false;
    if (v >= kLastingMin && v <= kLastingMax) {
        items->push_back(lasting_ints()[v - kLastingMin]);
    } else {
        // Made first, so that a failure to make it leaves the list as it
        // was; the room is then taken empty and the item moved in, which
        // compiles to a shorter path than handing it to push_back.
        ValueRef item = pooled_whole(v);
        items->emplace_back() = std::move(item);
    }
    return true;
}

}  // namespace corvantis::compiled_steps
