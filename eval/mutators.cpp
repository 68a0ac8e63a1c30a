// The mutating methods append, set and remove. Values never change behind a
// holder's back: each of these computes the receiver's new value and writes it
// back into the place the receiver was read from, a local, a field of the
// running instance or a library variable.
//
// Cost: when the place holds the only reference to its value, and the value
// the only reference to its body, nobody else can see the body, so it is
// changed where it lies and an append or a set costs what it adds, not a copy
// of everything before it. Any other holder (another variable, a field, a
// container, an argument being passed) keeps the count above one, and then a
// new body is built. Library variables are read without locks from other
// threads: a body one of them holds is changed only while no other thread can
// take a copy of it, and only by a change that needs no allocation; a new body
// is built with room to spare, so that most changes find room.
#include <mutex>
#include <string>
#include <utility>

#include "eval/display.h"
#include "eval/evaluator.h"
#include "eval/helpers.h"
#include "eval/types.h"
#include "front/ast.h"
#include "front/corvantis_string.h"
#include "value/maps.h"

namespace corvantis {

namespace {

bool is_map_method(std::string_view name) {
    return name == "set" || name == "remove";
}

const char* family_of(std::string_view name) {
    return is_map_method(name) ? "corvantis.container.map" : "corvantis.container.list";
}

std::string shown(const ValueRef& v) {
    return v ? to_string(*v) : std::string("nil");
}

// The body behind a value, when the place's handle and the value are its only
// holders. A handle that owns nothing counts 0 and is never taken.
template <class Body>
Body* owned_body(const ValueRef& place, const std::shared_ptr<const Body>& body) {
    if (place.use_count() != 1 || body.use_count() != 1) return nullptr;
    // Bodies are made as mutable objects and only handed out as const.
    return const_cast<Body*>(body.get());
}

bool append_to(const ValueRef& item, ValueRef& place, std::string& error, bool roomy) {
    const auto* list = place ? std::get_if<ListBody>(place.get()) : nullptr;
    if (!list || !*list) {
        error = "cannot append to " + shown(place);
        return false;
    }
    if (auto* items = owned_body(place, *list)) {
        items->push_back(item);
        return true;
    }
    std::vector<ValueRef> items;
    items.reserve(roomy ? 2 * (*list)->size() + 1 : (*list)->size() + 1);
    items.assign((*list)->begin(), (*list)->end());
    items.push_back(item);
    place = make_value(std::move(items));
    return true;
}

bool change_map(std::string_view method, const std::vector<ValueRef>& args, ValueRef& place,
                std::string& error) {
    const auto* map = place ? std::get_if<MapRef>(place.get()) : nullptr;
    if (!map || !*map) {
        error = "cannot .";
        error.append(method).append("() on ").append(shown(place));
        return false;
    }
    bool set = method == "set";
    MapFault fault = MapFault::kNone;
    bool done;
    if (auto* body = owned_body(place, *map)) {
        done = set ? map_put(*body, args[0], args[1], fault) : map_erase(*body, args[0], fault);
    } else {
        MapBody out;
        done = set ? map_with(**map, args[0], args[1], out, fault)
                   : map_without(**map, args[0], out, fault);
        if (done) place = make_value(std::move(out));
    }
    if (!done) error = map_fault_message(fault, method, args[0]);
    return done;
}

}  // namespace

bool change_library_variable(const Mutation& mutation, Library::Variable* found,
                             std::string_view ns, const std::string& name, std::string& error) {
    // The arguments go where other threads may read them.
    for (const ValueRef& arg : mutation.args)
        share(arg);
    Mutation roomy = mutation;
    roomy.roomy = true;
    auto replace = [&](const ValueRef& current) {
        if (!current) {
            error = "no such variable: " + name;
            return ValueRef();
        }
        ValueRef place = current;
        return roomy(place, error) ? place : current;
    };
    auto in_place = [&](const ValueRef& sole, ValueRef& dropped) {
        return mutation.in_place(sole, dropped);
    };
    if (found) {
        Library::update_found(*found, replace, in_place);
    } else {
        Library::instance().update(ns, name, replace, in_place);
    }
    return error.empty();
}

bool is_mutator(std::string_view name) {
    return name == "set" || name == "append" || name == "remove";
}

bool Mutation::operator()(ValueRef& place, std::string& error) const {
    if (method == "append") return append_to(args[0], place, error, roomy);
    // A copied map keeps room to spare already: its entries grow by doubling
    // when the new key is added, and so does its index when full.
    return change_map(method, args, place, error);
}

bool Mutation::in_place(const ValueRef& sole, ValueRef& dropped) const {
    if (method == "append") {
        const auto* list = std::get_if<ListBody>(sole.get());
        if (!list || !*list || !only_holder(*list) || (*list)->size() == (*list)->capacity()) {
            return false;
        }
        const_cast<std::vector<ValueRef>&>(**list).push_back(args[0]);
        return true;
    }
    const auto* map = std::get_if<MapRef>(sole.get());
    if (method != "set" || !map || !*map || !args[0] || !is_map_key(*args[0]) ||
        !only_holder(*map)) {
        return false;
    }
    auto& body = const_cast<MapBody&>(**map);
    if (const MapEntry* found = map_find(body, *args[0])) {
        ValueRef& value = const_cast<MapEntry*>(found)->value;
        dropped = std::move(value);
        value = args[1];
        return true;
    }
    if (!map_has_room(body)) return false;
    MapFault fault = MapFault::kNone;
    return map_put(body, args[0], args[1], fault);
}

ValueRef Evaluator::call_mutating_name(const Expr& object, std::string_view name,
                                       std::vector<ValueRef>& args, const Span& span) {
    Slot slot = slot_of(object);
    if (slot.assignable) {
        if (const Type* type = declared_type(slot)) {
            if (type->family == "container") return call_mutator(slot, object, name, args, span);
            // A spacesuit may define its own set, append or remove.
            if (type->family.empty() && !type->name.empty()) {
                ValueRef value = eval(object);
                if (!errors.empty() || !value) return {};
                return call_method(value, object, name, std::move(args), span);
            }
        }
    }
    ValueRef value = eval(object);
    if (!errors.empty() || !value) return {};
    if (value->index() == kInstance) return call_method(value, object, name, std::move(args), span);
    // Dropped before the change, so that it does not count as another holder.
    value.reset();
    return call_mutator(slot, object, name, args, span);
}

ValueRef Evaluator::call_mutator(const Expr& receiver_expr, std::string_view name,
                                 const std::vector<ValueRef>& args, const Span& span) {
    return call_mutator(slot_of(receiver_expr), receiver_expr, name, args, span);
}

ValueRef Evaluator::call_mutator(const Slot& slot, const Expr& receiver_expr, std::string_view name,
                                 const std::vector<ValueRef>& args, const Span& span) {
    if (!slot.assignable) {
        std::string message = ".";
        message.append(name).append(
            "() must be called on a variable, because it writes back through its receiver");
        fail(receiver_expr.span, std::move(message));
        return {};
    }
    const Type* type = declared_type(slot);
    bool declared = type && type->family == "container";
    if (declared && (type->name == "map") != is_map_method(name)) {
        fail(span, "corvantis.container." + type->name + " has no method " + std::string(name));
        return {};
    }
    size_t expected = name == "set" ? 2 : 1;
    if (args.size() != expected) {
        fail(span, arity_message(family_of(name), name, expected, args.size()));
        return {};
    }
    if (declared && !type->args.empty()) {
        if (type->name == "map") {
            if (!fits(type->args[0], *args[0])) {
                fail(span, "cannot use " + shown(args[0]) + " as a key in " + unparse(*type));
                return {};
            }
            if (name == "set" && type->args.size() > 1 && !fits(type->args[1], *args[1])) {
                fail(span, "cannot store " + shown(args[1]) + " in " + unparse(*type));
                return {};
            }
        } else if (!fits(type->args[0], *args[0])) {
            fail(span, "cannot append " + shown(args[0]) + " to " + unparse(*type));
            return {};
        }
    }
    if (!update_through_slot(slot, span, Mutation{name, args})) return {};
    return nil_value();
}

bool Evaluator::update_through_slot(const Slot& slot, const Span& span, const Mutation& mutation) {
    std::string error;
    if (slot.index <= SLOT_FIELD0) {
        AtomicShared<ValueRef>* cell = field_cell(slot, slot.name, span);
        if (!cell) return false;
        Object* object = receiver;
        bool done = false;
        if (!object->is_shared()) {
            // Only this thread can reach the instance: the field's own handle
            // is the place.
            done = mutation(cell->unsynchronized(), error);
        } else {
            // Other threads may read the field meanwhile: the value is changed
            // in place only while no other thread holds it or can take it.
            for (const ValueRef& arg : mutation.args)
                share(arg);
            std::lock_guard<std::mutex> hold(object->lock);
            ValueRef dropped;
            done = cell->while_held([&](const ValueRef& held) {
                return held && only_holder(held) && mutation.in_place(held, dropped);
            });
            if (!done) {
                Mutation roomy = mutation;
                roomy.roomy = true;
                ValueRef place = cell->load();
                done = roomy(place, error);
                if (done) cell->store(std::move(place));
            }
        }
        if (!done) fail(span, std::move(error));
        return done;
    }
    if (slot.index < 0) {
        if (!change_library_variable(mutation, nullptr, slot.ns, slot.name, error)) {
            fail(span, std::move(error));
            return false;
        }
        return true;
    }
    ValueRef* cell = frame_cell(slot, slot.name, span);
    if (!cell) return false;
    if (!mutation(*cell, error)) {
        fail(span, std::move(error));
        return false;
    }
    return true;
}

namespace {

// s + a + b + c parses as ((s + a) + b) + c: walks the left spine down to s,
// outermost + first, into `joins`. The count of joins and s's Name node, or
// 0 when the expression is not of that shape.
size_t join_shape(const Expr& value, const Expr* (&joins)[kMaxJoinParts], const Name*& base) {
    size_t count = 0;
    const Expr* at = &value;
    while (const auto* binary = std::get_if<Binary>(&at->node)) {
        if (binary->op != "+" || !binary->left || !binary->right || count == kMaxJoinParts) {
            return 0;
        }
        joins[count++] = at;
        at = binary->left.get();
    }
    base = std::get_if<Name>(&at->node);
    return base ? count : 0;
}

}  // namespace

bool Evaluator::eval_joins(const Expr* const* joins, size_t count, const std::u16string& text,
                           ValueRef* parts) {
    // Every operand is evaluated, innermost first and at the depth its +
    // would have given it, before s changes: an operand may read s itself.
    int level = depth;
    for (size_t i = count; i-- > 0;) {
        const Expr& join = *joins[i];
        depth = level + static_cast<int>(i) + 1;
        ValueRef part = eval(*std::get_if<Binary>(&join.node)->right);
        depth = level;
        if (!errors.empty() || !part) return false;
        const auto* tail = std::get_if<StringBody>(part.get());
        if (!(tail && *tail) && part->index() != kNumber) {
            std::u16string left = text;
            for (size_t j = count; --j > i;)
                append_part(left, *parts[j]);
            fail(join.span, "+ does not apply to " + decode(left) + " and " + to_string(*part));
            return false;
        }
        parts[i] = std::move(part);
    }
    return true;
}

bool Evaluator::grow_text(size_t slot, const Expr& value) {
    const Expr* joins[kMaxJoinParts];
    const Name* name = nullptr;
    size_t count = join_shape(value, joins, name);
    if (count == 0 || name->slot < 0 || static_cast<size_t>(name->slot) != slot) return false;
    // At the nesting limit the ordinary path words the failure.
    if (depth + static_cast<int>(count) >= static_cast<int>(max_depth)) return false;
    if (!frame || slot >= frame->cells.size()) return false;
    {
        const ValueRef& cell = frame->cells[slot];
        const auto* text = cell ? std::get_if<StringBody>(cell.get()) : nullptr;
        if (!text || !owned_body(cell, *text)) return false;
    }

    // No operand can change a local of this frame, so s's text stays put.
    ValueRef parts[kMaxJoinParts];
    if (!eval_joins(joins, count, **std::get_if<StringBody>(frame->cells[slot].get()), parts)) {
        return true;
    }

    // An operand that was s itself, or handed it back from a capsule, holds
    // a second reference now: then the joined text is built anew.
    ValueRef& cell = frame->cells[slot];
    const StringBody& text = *std::get_if<StringBody>(cell.get());
    std::u16string* body = owned_body(cell, text);
    std::u16string joined;
    if (!body) {
        joined = *text;
        body = &joined;
    }
    for (size_t j = count; j-- > 0;)
        append_part(*body, *parts[j]);
    if (body == &joined) cell = pooled(make_string(std::move(joined)));
    return true;
}

bool Evaluator::grow_top_text(const Name& target, const Expr& value) {
    const Expr* joins[kMaxJoinParts];
    const Name* name = nullptr;
    size_t count = join_shape(value, joins, name);
    if (count == 0 || name->slot != SLOT_BY_NAME || name->name != target.name) return false;
    if (depth + static_cast<int>(count) >= static_cast<int>(max_depth)) return false;
    auto known = global_types.find(target.name);
    if (known == global_types.end() || known->second->family != "variable" ||
        known->second->name != "string") {
        return false;
    }
    Library::Variable* variable = top_variable(&target, target.name, false);
    if (!variable) return false;
    // s is read before its operands run, as the + would read it: a capsule
    // they call may store another value in s meanwhile.
    ValueRef old = variable->load();
    const auto* old_text = old ? std::get_if<StringBody>(old.get()) : nullptr;
    if (!old_text || !*old_text) return false;

    ValueRef parts[kMaxJoinParts];
    if (!eval_joins(joins, count, **old_text, parts)) return true;
    // The added text, made before any lock is taken.
    std::u16string added;
    for (size_t j = count; j-- > 0;)
        append_part(added, *parts[j]);

    ValueRef replaced;  // released once the turn is over
    Library::Writing turn(*variable);
    bool done = false;
    if (turn.current() == old) {
        // Still s's value, and the variable keeps it alive: let go of it, so
        // that the variable may be its one holder.
        old.reset();
        const ValueRef& held = turn.current();
        if (only_holder(held)) {
            const StringBody& body = *std::get_if<StringBody>(held.get());
            if (only_holder(body) && body->capacity() - body->size() >= added.size()) {
                const_cast<std::u16string&>(*body).append(added);
                done = true;
            }
        }
        if (!done) old = held;
    }
    if (!done) {
        turn.let_readers_in();
        // Built with as much room again, so that the next joins find room.
        const std::u16string& text = **std::get_if<StringBody>(old.get());
        std::u16string joined;
        joined.reserve(2 * (text.size() + added.size()));
        joined.append(text).append(added);
        replaced = turn.replace(pooled(make_string(std::move(joined))));
    }
    return true;
}

}  // namespace corvantis
