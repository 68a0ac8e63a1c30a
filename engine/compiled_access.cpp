// Compiled reads of an element: xs[i], s[i], m[k]. The element is found and
// every message worded by the walker's own step (Evaluator::element_at), so
// both paths fail alike; what the record adds is that the operands are read
// where they lie, a whole-number index worked out in 64 bits is never made
// into a value, and the element is handed on without a handle of its own
// whenever nothing can drop the body it lives in before it is used.
#include "engine/compiled.h"
#include "engine/compiled_steps.h"

namespace corvantis {

using namespace compiled_steps;

const Value* CompiledRun::index(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (too_deep(ev)) return expr_too_deep(ev, c);
    DepthGuard level(ev.depth);
    ValueRef target_hold;
    const Value* target = operand(ev, *c.left, target_hold, false);
    if (!target) return nullptr;
    // A list read at a whole-number sum of locals and literals takes its
    // item without making the index as a value; anything else, the index
    // out of range included, runs the operand (which changes nothing) again
    // on the general path.
    Whole whole;
    if (c.right->height > 0 && target->index() == kList && any_whole(ev, *c.right, whole) &&
        whole.kind == Whole::Integer) {
        if (const ListBody& list = *std::get_if<ListBody>(target); list) {
            if (const ValueRef* item = list_item(*list, whole.integer)) {
                if (c.borrow && !target_hold) return item->get();
                hold = *item;
                return hold.get();
            }
        }
    }
    ValueRef at_hold;
    const Value* at = operand(ev, *c.right, at_hold, true);
    if (!at) return nullptr;
    ValueRef made;
    const ValueRef* element =
        ev.element_at(*target, *at, c.source->span, c.right->source->span, made);
    if (!element) return nullptr;
    if (element == &made) {
        hold = std::move(made);
    } else if (c.borrow && !target_hold) {
        // The body lives in a variable's value, which nothing evaluated
        // before the element is used can replace.
        return element->get();
    } else {
        hold = *element;
    }
    return hold.get();
}

}  // namespace corvantis
