// Compiled steps that build and cut text: s = s + a + ... growing a string
// local where it lies, slices, and the negative literals slice bounds count
// from the end with. Each is compiled only where its operands are pure (they
// run no capsule and change no variable), so that whenever the common case
// does not hold the tree walker can take the whole node again from the
// start: it then words any message exactly as it always does.
#include <string>
#include <string_view>
#include <utility>

#include "engine/compiled.h"
#include "engine/compiled_steps.h"
#include "eval/helpers.h"

namespace corvantis {

using namespace compiled_steps;

const Value* CompiledRun::negative_literal(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    // The minus and its literal each count one level.
    if (ev.depth + 1 >= static_cast<int>(ev.max_depth)) return walk(ev, c, hold);
    if (!c.borrow) hold = c.constant;
    return c.constant.get();
}

namespace {

// The slice of `target` when its bounds are whole numbers; null when the
// walker has to take the slice, or after an error.
const Value* cut(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    ValueRef target_hold;
    const Value* target = run(ev, *c.left, target_hold);
    if (!target) return nullptr;
    const auto* list = std::get_if<ListBody>(target);
    const auto* text = std::get_if<StringBody>(target);
    if ((!list || !*list) && (!text || !*text)) return nullptr;
    long long length = static_cast<long long>(list ? (*list)->size() : (*text)->size());
    long long bounds[2] = {0, length};
    for (int b = 0; b < 2; ++b) {
        const CompiledExpr* bound_expr = c.args[static_cast<size_t>(b)];
        if (!bound_expr) continue;
        ValueRef bound_hold;
        const Value* bound = run(ev, *bound_expr, bound_hold);
        if (!bound || !as_index(*bound, bounds[b])) return nullptr;
    }
    long long lo = bounds[0], hi = bounds[1];
    clamp_range(lo, hi, length);
    if (lo == 0 && hi == length) {
        // The whole: the value itself, or one sharing its body when it was
        // read where it lies.
        hold = target_hold ? std::move(target_hold) : pooled(Value(*target));
    } else {
        hold = cut_range(list, text, lo, hi);
    }
    return hold.get();
}

}  // namespace

const Value* CompiledRun::slice(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (too_deep(ev)) return expr_too_deep(ev, c);
    const Value* result = nullptr;
    {
        DepthGuard level(ev.depth);
        result = cut(ev, c, hold);
    }
    if (result || !ev.errors.empty()) return result;
    return walk(ev, c, hold);
}

int CompiledRun::grow_local(Evaluator& ev, const CompiledStmt& c) {
    if (!own_local(ev, c.index)) return ev.exec(*c.source);
    size_t index = static_cast<size_t>(c.index);
    if (stmt_refused(ev, c)) return 0;
    DepthGuard level(ev.depth);
    const Assign& assign = *std::get_if<Assign>(&c.source->node);
    // The operands, outermost + first: s + a + b is (s + a) + b.
    const std::vector<const CompiledExpr*>& joins = c.expr->args;
    size_t count = joins.size();
    // At the nesting limit, or when s's text is not its own, the walker
    // takes the assignment as a whole.
    if (ev.depth + static_cast<int>(count) >= static_cast<int>(ev.max_depth) ||
        !sole_body<std::u16string>(ev.frame->cells[index])) {
        return ev.exec_assign(assign);
    }
    // Every operand runs, innermost first and at the depth its + gives it,
    // before s changes. A temporary is kept in its hold; any other operand
    // is read where it lies, which no pure operand can change.
    ValueRef holds[kMaxJoinParts];
    const Value* parts[kMaxJoinParts];
    int base = ev.depth;
    for (size_t i = count; i-- > 0;) {
        ev.depth = base + static_cast<int>(i) + 1;
        const Value* part = run(ev, *joins[i], holds[i]);
        ev.depth = base;
        if (!part) return 0;
        const auto* text = std::get_if<StringBody>(part);
        if (!(text && *text) && part->index() != kNumber) {
            // The walker runs the operands again to word what is wrong.
            for (ValueRef& held : holds)
                held.reset();
            return ev.exec_assign(assign);
        }
        parts[i] = part;
    }
    ValueRef& cell = ev.frame->cells[index];
    const StringBody& text = *std::get_if<StringBody>(cell.get());
    // s grows where it lies only while its text is its own and no operand
    // reads that text: one that is s itself, or its whole slice, must see
    // the text as it was.
    bool own = cell.use_count() == 1 && text.use_count() == 1;
    for (size_t j = 0; j < count && own; ++j) {
        const auto* part_text = std::get_if<StringBody>(parts[j]);
        own = !part_text || part_text->get() != text.get();
    }
    std::u16string joined;
    std::u16string* body = nullptr;
    if (own) {
        // Made as a mutable object and only handed out as const.
        body = const_cast<std::u16string*>(text.get());
    } else {
        joined = *text;
        body = &joined;
    }
    for (size_t j = count; j-- > 0;)
        append_part(*body, *parts[j]);
    if (body == &joined) cell = pooled(make_string(std::move(joined)));
    return 0;
}

}  // namespace corvantis
