// Compiled reads of an element: xs[i], s[i], m[k]. The element is found and
// every message worded by the walker's own step (Evaluator::element_at), so
// both paths fail alike; what the record adds is that the operands are read
// where they lie, a whole-number index worked out in 64 bits is never made
// into a value, and the element is handed on without a handle of its own
// whenever nothing can drop the body it lives in before it is used.
#include "engine/compiled.h"
#include "engine/compiled_steps.h"
#include "value/maps.h"

namespace corvantis {

using namespace compiled_steps;

const Value* CompiledRun::index(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (too_deep(ev)) return expr_too_deep(ev, c);
    DepthGuard level(ev.depth);
    ValueRef target_hold;
    const Value* target = operand(ev, *c.left, target_hold, false);
    if (!target) return nullptr;
    // A list or map read at a whole number, a local or literal or a sum of
    // them worked out in 64 bits, takes its element without making the index
    // as a value. Anything else, an index out of range or a missing key
    // included, runs the operand (which changes nothing) again on the general
    // path, which words the message.
    long long at_whole = 0;
    bool whole_index = false;
    if (c.right->height > 0) {
        Whole whole;
        whole_index = any_whole(ev, *c.right, whole) && whole.kind == Whole::Integer;
        at_whole = whole.integer;
    } else if (is_leaf(*c.right) && !too_deep(ev)) {
        whole_index = leaf_whole_operand(ev, *c.right, at_whole);
    }
    if (whole_index) {
        const ValueRef* element = nullptr;
        if (const ListBody* list = std::get_if<ListBody>(target); list && *list) {
            element = list_item(**list, at_whole);
        } else if (const MapRef* map = std::get_if<MapRef>(target); map && *map) {
            if (const MapEntry* entry = map_find_whole(**map, at_whole)) {
                element = entry->value ? &entry->value : &nil_value();
            }
        }
        if (element) {
            if (c.borrow && !target_hold) return element->get();
            hold = *element;
            return hold.get();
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
