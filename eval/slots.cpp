// Slots: the one way a variable, a field or a library variable is located, read
// and written. Fields of an instance another thread can reach are loaded
// atomically and stored under the instance's lock (see Object); whatever is
// stored where another thread may read it is shared first.
#include <mutex>
#include <string>
#include <utility>

#include "eval/evaluator.h"
#include "runtime/library.h"

namespace corvantis {

// Works on the form of the expression alone, without evaluating it. A name brings its own code in
// slot; a member path counts only when it spells out a library variable. exec_assign tests
// assignable on the result before it evaluates the right-hand side.
Slot Evaluator::slot_of(const Expr& expr) const {
    if (const auto* name = std::get_if<Name>(&expr.node)) {
        int code = name->slot;
        if (code == SLOT_BY_NAME) return Slot{code, globals_namespace, name->name, true};
        // Codes from 0 up are frame cells and codes at or below SLOT_FIELD0 are fields. A code
        // between the two that is not SLOT_BY_NAME is neither, so it cannot be assigned.
        bool assignable = code >= 0 || code <= SLOT_FIELD0;
        return Slot{code, std::string(), name->name, assignable};
    }
    const auto* member = std::get_if<Member>(&expr.node);
    const std::vector<std::string>* parts = member ? path_of(*member) : nullptr;
    // corvantis.library.system.max_depth has four parts and gives namespace "system" and name
    // "max_depth".
    if (parts && parts->size() == 4 && (*parts)[1] == "library") {
        return Slot{SLOT_BY_NAME, (*parts)[2], (*parts)[3], true};
    }
    return Slot{};
}

// Null means that no declared type is known, and exec_assign then stores the value without a fit
// check. The pointer refers to the type where it is kept, not to a copy.
const Type* Evaluator::declared_type(const Slot& slot) const {
    // Field codes are negative too, so this test must come before the one for index < 0, here and
    // in read_slot and write_slot.
    if (slot.index <= SLOT_FIELD0) {
        if (!receiver || !receiver->suit) return nullptr;
        size_t number = field_index(slot.index);
        const auto& fields = receiver->suit->fields;
        return number < fields.size() ? &fields[number].type : nullptr;
    }
    if (slot.index < 0) {
        // Types are recorded only for top-level declarations; a library variable of another
        // namespace has none.
        if (slot.ns != globals_namespace) return nullptr;
        auto found = global_types.find(slot.name);
        return found == global_types.end() ? nullptr : found->second;
    }
    if (!capsule || static_cast<size_t>(slot.index) >= capsule->slot_types.size()) return nullptr;
    return &capsule->slot_types[static_cast<size_t>(slot.index)];
}

// A null result means fail has already recorded the error, so the caller only has to return.
ValueRef* Evaluator::frame_cell(const Slot& slot, std::string_view what, const Span& span) {
    if (frame && slot.index >= 0 && static_cast<size_t>(slot.index) < frame->cells.size()) {
        return &frame->cells[static_cast<size_t>(slot.index)];
    }
    fail(span, "internal: " + std::string(what) + " resolved to frame slot " +
                   std::to_string(slot.index) + " with no such frame");
    return nullptr;
}

// read_slot and write_slot use this only to check that the field exists. The access itself goes
// through the receiver's field and set_field, not through the returned cell.
AtomicShared<ValueRef>* Evaluator::field_cell(const Slot& slot, std::string_view what,
                                              const Span& span) {
    size_t number = field_index(slot.index);
    if (receiver && number < receiver->field_count) return &receiver->fields[number];
    fail(span, "internal: " + std::string(what) + " resolved to field " + std::to_string(number) +
                   " with no such receiver");
    return nullptr;
}

ValueRef Evaluator::read_global(std::string_view ns, std::string_view name, std::string_view what,
                                const Span& span) {
    ValueRef value = Library::instance().get(ns, name);
    if (!value) fail(span, "no such variable: " + std::string(what));
    return value;
}

namespace {

// The library variable a node names, looked up once and kept in `known`;
// `key` makes its full name, only on the first lookup.
template <class Key>
Library::Variable* remembered(std::shared_ptr<Library::Variable>& known, bool create, Key key) {
    // `known` refers to the cached entry, so assigning it fills the cache. A find that gives null
    // is not remembered as a miss: the next call looks again and can pick up a variable made
    // since.
    if (!known)
        known = create ? Library::instance().intern(key()) : Library::instance().find(key());
    return known.get();
}

}  // namespace

// The cache is keyed by the node's address, so each place that names a variable has its own entry.
// exec_decl and exec_assign pass create as true and use the result without a null test.
Library::Variable* Evaluator::top_variable(const void* node, const std::string& name, bool create) {
    return remembered(top_variables.at(node), create,
                      [&] { return globals_namespace + "." + name; });
}

// Passes create as false, so reading a name does not bring the variable into being; the result is
// null when there is none.
Library::Variable* Evaluator::library_variable(const void* node, const std::string& ns,
                                               const std::string& name) {
    return remembered(top_variables.at(node), false, [&] { return ns + "." + name; });
}

void Evaluator::store_top(Library::Variable& variable, ValueRef value) {
    // Must precede the store: the move empties `value`, and from then on another thread may read
    // what it held.
    share(value);
    variable.store(std::move(value));
}

// Each null result comes with a recorded failure, so a caller can stop on null without reporting
// anything itself.
ValueRef Evaluator::read_slot(const Slot& slot, std::string_view what, const Span& span) {
    if (slot.index <= SLOT_FIELD0) {
        if (!field_cell(slot, what, span)) return {};
        // Loaded once and then tested, so a store by another thread cannot slip in between the
        // test and the return.
        ValueRef value = receiver->field(field_index(slot.index));
        if (!value) {
            fail(span, "internal: " + std::string(what) + " is read before construction sets it");
        }
        return value;
    }
    if (slot.index < 0) return read_global(slot.ns, slot.name, what, span);
    ValueRef* cell = frame_cell(slot, what, span);
    if (!cell) return {};
    if (!*cell) {
        fail(span, "internal: " + std::string(what) + " is read before its declaration runs");
        return {};
    }
    return *cell;
}

// Does not check the type; exec_assign and exec_decl test the fit first. False means that the
// field or frame cell does not exist and that the error is already recorded.
bool Evaluator::write_slot(const Slot& slot, ValueRef value, const Span& span) {
    if (slot.index <= SLOT_FIELD0) {
        if (!field_cell(slot, slot.name, span)) return false;
        receiver->set_field(field_index(slot.index), std::move(value));
        return true;
    }
    if (slot.index < 0) {
        share(value);
        Library::instance().set(slot.ns, slot.name, std::move(value));
        return true;
    }
    ValueRef* cell = frame_cell(slot, slot.name, span);
    if (!cell) return false;
    *cell = std::move(value);
    return true;
}

}  // namespace corvantis
