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

namespace {

// The element of a list or map at a whole number, when there is one; null
// for every other case, which Evaluator::element_at decides and words.
[[gnu::always_inline]] inline const ValueRef* whole_element(const Value& target, long long at) {
    if (const ListBody* list = std::get_if<ListBody>(&target); list && *list) {
        return list_item(**list, at);
    }
    if (const MapRef* map = std::get_if<MapRef>(&target); map && *map) {
        if (const MapEntry* entry = map_find_whole(**map, at)) {
            return entry->value ? &entry->value : &nil_value();
        }
    }
    return nullptr;
}

}  // namespace

const Value* CompiledRun::index(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (too_deep(ev)) return expr_too_deep(ev, c);
    DepthGuard level(ev.depth);
    ValueRef target_hold;
    const Value* target = operand(ev, *c.left, target_hold, false);
    if (!target) return nullptr;
    const ValueRef* element = nullptr;
    ValueRef made;
    // An index that is a local or literal, or a sum of them worked out in 64
    // bits, is read without making it as a value. When it finds no element,
    // an index out of range or a missing key, the operand (which changes
    // nothing) runs again on the general path, which words the message.
    long long at_whole = 0;
    if (c.right->height > 0) {
        Whole whole;
        if (any_whole(ev, *c.right, whole) && whole.kind == Whole::Integer) {
            element = whole_element(*target, whole.integer);
        }
    } else if (is_leaf(*c.right) && !too_deep(ev) && leaf_whole_operand(ev, *c.right, at_whole)) {
        element = whole_element(*target, at_whole);
    }
    if (!element) {
        ValueRef at_hold;
        const Value* at = operand(ev, *c.right, at_hold, true);
        if (!at) return nullptr;
        const Number* number = std::get_if<Number>(at);
        if (number && number->small_whole(at_whole)) element = whole_element(*target, at_whole);
        if (!element) {
            element = ev.element_at(*target, *at, c.source->span, c.right->source->span, made);
            if (!element) return nullptr;
        }
    }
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
