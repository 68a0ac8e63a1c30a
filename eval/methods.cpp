// Methods called on a value. An instance answers with its spacesuit's capsules
// first; size() is answered for every kind; the methods of the other kinds
// come from their own tables, which one dispatcher runs.
#include <array>
#include <string>
#include <utility>

#include "eval/display.h"
#include "eval/evaluator.h"
#include "eval/helpers.h"
#include "eval/method_table.h"
#include "eval/types.h"
#include "front/corvantis_string.h"
#include "value/maps.h"

namespace corvantis {

namespace {

// Passed on word for word by number_length, so the text has to name the method and the
// alternatives by itself.
const char* const kNumberLength =
    "corvantis.variable.number has no method length \u2014 length() counts the items in a "
    "container and a number holds none; use .digits() for its decimal digits, or .size() for "
    "its bytes";

// Dereferences without a test, so the kind must be known beforehand: self's from the table chosen
// by kind, args[0]'s from the row's ArgKind::Number. Any other kind would be a null dereference.
// The reference points into the value and must not outlive it.
const Number& number_of(const ValueRef& v) {
    return *std::get_if<Number>(v.get());
}

// Goes through two pointers, the variant's alternative and then the string body, and tests
// neither. That is why run_row asks for a body as well as for kString before a handler may read a
// string argument this way.
const std::u16string& text_of(const ValueRef& v) {
    return **std::get_if<StringBody>(v.get());
}

// Needs a list with a body. call_method turns a bodiless one away through has_body before it looks
// at any table.
const std::vector<ValueRef>& items_of(const ValueRef& v) {
    return **std::get_if<ListBody>(v.get());
}

const MapBody& map_of(const ValueRef& v) {
    return **std::get_if<MapRef>(v.get());
}

ValueRef text_value(std::u16string text) {
    return pooled(make_string(std::move(text)));
}

// to_string yields bytes while string values hold 16-bit units, so the display text goes through
// encode_raw before it becomes a value.
ValueRef display_value(const Value& v) {
    return text_value(encode_raw(to_string(v)));
}

// An element read out of a container: an empty slot reads as nil.
ValueRef present(const ValueRef& v) {
    // A null ValueRef is what a handler returns after a failure. Passing an empty slot on
    // unchanged would look like a failed call that has no message.
    return v ? v : nil_value();
}

ValueRef self_to_string(MethodCall& c) {
    return display_value(*c.self);
}

// Reports the failure and returns the null ValueRef in one step, so a handler can stop with a
// single return statement.
ValueRef fail_with(MethodCall& c, std::string message) {
    c.ev.fail(c.span, std::move(message));
    return {};
}

// ---- number ----------------------------------------------------------------

ValueRef number_length(MethodCall& c) {
    return fail_with(c, kNumberLength);
}

ValueRef number_digits(MethodCall& c) {
    return number_value(Number(number_of(c.self).digit_count()));
}

ValueRef number_abs(MethodCall& c) {
    return number_value(number_of(c.self).abs());
}

ValueRef number_floor(MethodCall& c) {
    return number_value(number_of(c.self).floor());
}

ValueRef number_ceil(MethodCall& c) {
    return number_value(number_of(c.self).ceil());
}

ValueRef number_round(MethodCall& c) {
    return number_value(number_of(c.self).round());
}

ValueRef number_plus(MethodCall& c) {
    // args[0] exists and is a number because the row asks for one argument of ArgKind::Number. The
    // other arithmetic handlers lean on the same two checks.
    return number_value(Number::add(number_of(c.self), number_of(c.args[0])));
}

ValueRef number_minus(MethodCall& c) {
    return number_value(Number::sub(number_of(c.self), number_of(c.args[0])));
}

ValueRef number_times(MethodCall& c) {
    return number_value(Number::mul(number_of(c.self), number_of(c.args[0])));
}

ValueRef number_divided_by(MethodCall& c) {
    const Number& divisor = number_of(c.args[0]);
    // Zero is caught by its sign before Number::divide is reached, so the script gets this message
    // at its own span.
    if (divisor.sign() == 0) return fail_with(c, "division by zero");
    // A quotient may have no finite decimal form, so the evaluator's division_digits is handed
    // over as the precision to work to. Sums, differences and products need no such setting.
    return number_value(
        Number::divide(number_of(c.self), divisor, static_cast<int>(c.ev.division_digits)));
}

ValueRef number_modulo(MethodCall& c) {
    const Number& divisor = number_of(c.args[0]);
    if (divisor.sign() == 0) return fail_with(c, "modulo by zero");
    return number_value(Number::modulo(number_of(c.self), divisor));
}

// A row's arity and kind are what its handler relies on, so change them together: number_plus
// reads args[0] only because its row says 1 and Number. The length row takes any arity so that a
// call with arguments also gets the explanation rather than a complaint about their count.
const MethodRow NUMBER_METHODS[] = {
    {"length", kAnyArity, ArgKind::Any, number_length},
    {"digits", 0, ArgKind::Any, number_digits},
    {"to_string", 0, ArgKind::Any, self_to_string},
    {"abs", 0, ArgKind::Any, number_abs},
    {"floor", 0, ArgKind::Any, number_floor},
    {"ceil", 0, ArgKind::Any, number_ceil},
    {"round", 0, ArgKind::Any, number_round},
    {"plus", 1, ArgKind::Number, number_plus},
    {"minus", 1, ArgKind::Number, number_minus},
    {"times", 1, ArgKind::Number, number_times},
    {"divided_by", 1, ArgKind::Number, number_divided_by},
    {"modulo", 1, ArgKind::Number, number_modulo},
};

// ---- string ----------------------------------------------------------------

ValueRef string_length(MethodCall& c) {
    // Counts the 16-bit units of the stored text. The byte figure comes from size(), which
    // call_method answers through value_bytes.
    return number_value(static_cast<long long>(text_of(c.self).size()));
}

// Passes the stored units on directly instead of using display_value, so the text is not turned
// into bytes and back.
ValueRef string_to_string(MethodCall& c) {
    return text_value(text_of(c.self));
}

ValueRef string_concat(MethodCall& c) {
    const std::u16string& head = text_of(c.self);
    const std::u16string& tail = text_of(c.args[0]);
    std::u16string out;
    // Reserves the joined length up front so neither append has to grow the buffer: 2 units and 3
    // units reserve 5.
    out.reserve(head.size() + tail.size());
    out.append(head).append(tail);
    return text_value(std::move(out));
}

ValueRef string_contains(MethodCall& c) {
    // An empty argument is found at position 0, so the answer is true even for an empty receiver.
    // starts_with and ends_with also answer true for an empty argument.
    return bool_value(text_of(c.self).find(text_of(c.args[0])) != std::u16string::npos);
}

ValueRef string_starts_with(MethodCall& c) {
    return bool_value(text_of(c.self).starts_with(text_of(c.args[0])));
}

ValueRef string_ends_with(MethodCall& c) {
    return bool_value(text_of(c.self).ends_with(text_of(c.args[0])));
}

const MethodRow STRING_METHODS[] = {
    {"length", 0, ArgKind::Any, string_length},
    {"to_string", 0, ArgKind::Any, string_to_string},
    {"concat", 1, ArgKind::String, string_concat},
    {"contains", 1, ArgKind::String, string_contains},
    {"starts_with", 1, ArgKind::String, string_starts_with},
    {"ends_with", 1, ArgKind::String, string_ends_with},
};

// ---- bool ------------------------------------------------------------------

bool truth_of(const ValueRef& v) {
    return *std::get_if<bool>(v.get());
}

ValueRef bool_negate(MethodCall& c) {
    return bool_value(!truth_of(c.self));
}

// Both operands are finished values by the time a handler runs, so the short circuit here saves a
// read and does not keep the argument from being evaluated. The same goes for bool_or.
ValueRef bool_and(MethodCall& c) {
    return bool_value(truth_of(c.self) && truth_of(c.args[0]));
}

ValueRef bool_or(MethodCall& c) {
    return bool_value(truth_of(c.self) || truth_of(c.args[0]));
}

const MethodRow BOOL_METHODS[] = {
    {"negate", 0, ArgKind::Any, bool_negate},
    {"to_string", 0, ArgKind::Any, self_to_string},
    {"and", 1, ArgKind::Bool, bool_and},
    {"or", 1, ArgKind::Bool, bool_or},
};

// ---- time ------------------------------------------------------------------

int64_t nanoseconds_of(const ValueRef& v) {
    return std::get_if<Time>(v.get())->nanoseconds;
}

// The answer is a number of nanoseconds, not a time, and is negative when the argument is the
// later instant. For example, 9000000000000000000 minus -9000000000000000000 is
// 18000000000000000000, past the signed 64-bit limit of about 9.22e18, so both sides become Number
// before the subtraction.
ValueRef time_minus(MethodCall& c) {
    // Worked out exactly: two instants far apart differ by more than 64 bits
    // can count, and a wrapped difference would be a wrong answer.
    return number_value(
        Number::sub(Number(nanoseconds_of(c.self)), Number(nanoseconds_of(c.args[0]))));
}

ValueRef time_nanoseconds(MethodCall& c) {
    return number_value(Number(nanoseconds_of(c.self)));
}

const MethodRow TIME_METHODS[] = {
    {"minus", 1, ArgKind::Time, time_minus},
    {"nanoseconds", 0, ArgKind::Any, time_nanoseconds},
    {"to_string", 0, ArgKind::Any, self_to_string},
};

// ---- list ------------------------------------------------------------------

ValueRef list_length(MethodCall& c) {
    return number_value(static_cast<long long>(items_of(c.self).size()));
}

ValueRef list_lines_method(MethodCall& c) {
    return text_value(encode_raw(list_lines(items_of(c.self))));
}

ValueRef list_first(MethodCall& c) {
    const std::vector<ValueRef>& items = items_of(c.self);
    // front() on an empty vector is undefined, so this test must come first. It fails rather than
    // answering nil, because nil is already the answer for an empty slot in a list that has items.
    if (items.empty()) return fail_with(c, "corvantis.container.list.first on an empty list");
    return present(items.front());
}

ValueRef list_last(MethodCall& c) {
    const std::vector<ValueRef>& items = items_of(c.self);
    if (items.empty()) return fail_with(c, "corvantis.container.list.last on an empty list");
    return present(items.back());
}

// Walks the list from the front and stops at the first equal item, so the cost grows with the
// length when nothing matches. An empty slot is skipped because value_equals is given a
// dereferenced item.
ValueRef list_contains(MethodCall& c) {
    const Value& wanted = *c.args[0];
    for (const ValueRef& item : items_of(c.self)) {
        if (item && value_equals(*item, wanted)) return bool_value(true);
    }
    return bool_value(false);
}

const MethodRow LIST_METHODS[] = {
    {"length", 0, ArgKind::Any, list_length},      {"to_string", 0, ArgKind::Any, self_to_string},
    {"lines", 0, ArgKind::Any, list_lines_method}, {"first", 0, ArgKind::Any, list_first},
    {"last", 0, ArgKind::Any, list_last},          {"contains", 1, ArgKind::Any, list_contains},
};

// ---- map -------------------------------------------------------------------

// The entry under the first argument's key text; null after a failure, or
// with `missing` set when the key is well formed but absent.
const MapEntry* entry_for(MethodCall& c, bool& missing) {
    // Cleared first so the flag speaks for this call alone. The callers then tell three outcomes
    // apart: an entry, null with `missing` set, and null with `missing` clear, where the failure
    // has already been reported.
    missing = false;
    // The map rows declare ArgKind::Any since more than one kind may serve as a key, which leaves
    // the key check to this place. c.name puts the method that was called, get or has, into the
    // message.
    if (!is_map_key(*c.args[0])) {
        fail_with(c, key_type_error(c.name, c.args[0]));
        return nullptr;
    }
    const MapEntry* entry = map_find(map_of(c.self), *c.args[0]);
    missing = !entry;
    return entry;
}

ValueRef map_get(MethodCall& c) {
    bool missing = false;
    const MapEntry* entry = entry_for(c, missing);
    // An absent key is a failure for get, while a key stored with an empty value reads as nil. A
    // script that wants to ask without failing uses has.
    if (missing) return fail_with(c, "no such key in the map: " + to_string(*c.args[0]));
    return entry ? present(entry->value) : ValueRef();
}

ValueRef map_has(MethodCall& c) {
    bool missing = false;
    const MapEntry* entry = entry_for(c, missing);
    // Null without `missing` means the key was of a wrong kind and the failure is already
    // reported. Answering false there would hide it behind an ordinary result.
    if (!entry && !missing) return {};
    return bool_value(entry != nullptr);
}

// Builds a new list in the order of body.entries. map_values walks the same entries in the same
// order, so item i of one belongs to item i of the other as long as the map is unchanged between
// the calls.
ValueRef map_keys(MethodCall& c) {
    const MapBody& body = map_of(c.self);
    std::vector<ValueRef> keys;
    keys.reserve(body.entries.size());
    for (const MapEntry& entry : body.entries)
        keys.push_back(present(entry.key));
    return make_value(std::move(keys));
}

ValueRef map_values(MethodCall& c) {
    const MapBody& body = map_of(c.self);
    std::vector<ValueRef> values;
    values.reserve(body.entries.size());
    for (const MapEntry& entry : body.entries)
        values.push_back(present(entry.value));
    return make_value(std::move(values));
}

ValueRef map_length(MethodCall& c) {
    return number_value(static_cast<long long>(map_of(c.self).entries.size()));
}

const MethodRow MAP_METHODS[] = {
    {"get", 1, ArgKind::Any, map_get},       {"has", 1, ArgKind::Any, map_has},
    {"keys", 0, ArgKind::Any, map_keys},     {"values", 0, ArgKind::Any, map_values},
    {"length", 0, ArgKind::Any, map_length}, {"to_string", 0, ArgKind::Any, self_to_string},
};

// ---- dispatch --------------------------------------------------------------

// The table of each kind, in alternative order; nil and instances have none.
std::span<const MethodRow> table_of(size_t kind) {
    switch (kind) {
        case kBool:
            return BOOL_METHODS;
        case kNumber:
            return NUMBER_METHODS;
        case kString:
            return STRING_METHODS;
        case kList:
            return LIST_METHODS;
        case kTime:
            return TIME_METHODS;
        case kFile:
            return file_methods();
        case kMap:
            return MAP_METHODS;
        // An empty span makes find_row return null, so a kind without a table needs no test of its
        // own in the callers.
        default:
            return {};
    }
}

// What run_row needs to check one ArgKind: the variant index to compare with, and the module path
// to name in the message.
struct Wanted {
    size_t kind;
    const char* module;
};

Wanted wanted_of(ArgKind arg) {
    switch (arg) {
        case ArgKind::Number:
            return {kNumber, "corvantis.variable.number"};
        case ArgKind::String:
            return {kString, "corvantis.variable.string"};
        case ArgKind::Bool:
            return {kBool, "corvantis.variable.bool"};
        case ArgKind::Time:
            return {kTime, "corvantis.variable.time"};
        // run_row asks only when the row names a kind, so this answer for ArgKind::Any is not used
        // as a kind to compare with.
        default:
            return {0, nullptr};
    }
}

// Compares names one by one, which suits tables this short. The result is the address of the row
// itself, not a copy, and builtin_method hands it out to be kept, so a table must outlive the call
// sites that use it.
const MethodRow* find_row(std::span<const MethodRow> table, std::string_view name) {
    for (const MethodRow& row : table) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// The name is looked up before the arguments are examined, so an unknown method is reported as
// unknown however many arguments came with it.
ValueRef run_table(Evaluator& ev, std::span<const MethodRow> table, const ValueRef& self,
                   std::string_view module, std::string_view name, std::vector<ValueRef>& args,
                   const Span& span) {
    if (const MethodRow* row = find_row(table, name)) {
        return run_row(ev, *row, self, module, args, span);
    }
    ev.fail(span, std::string(module) + " has no method " + std::string(name));
    return {};
}

}  // namespace

// Builds, for instance, "corvantis.variable.number.plus wants a corvantis.variable.number, got
// nil" when `got` is null. The null test is needed because to_string takes a dereferenced value.
std::string wants_message(std::string_view module, std::string_view name, std::string_view wanted,
                          const ValueRef& got) {
    std::string out(module);
    out.append(".").append(name).append(" wants a ").append(wanted).append(", got ");
    out += got ? to_string(*got) : std::string("nil");
    return out;
}

// The count is checked before the kind, so a call with two arguments to plus hears about the count
// even if the first is a string. A failed check returns null without entering the handler.
ValueRef run_row(Evaluator& ev, const MethodRow& row, const ValueRef& self, std::string_view module,
                 std::vector<ValueRef>& args, const Span& span) {
    if (row.arity != kAnyArity && args.size() != row.arity) {
        ev.fail(span, arity_message(module, row.name, row.arity, args.size()));
        return {};
    }
    // A row with kAnyArity passes the count check with no arguments at all, so emptiness is tested
    // before args[0] is read.
    if (row.arg != ArgKind::Any && !args.empty()) {
        Wanted wanted = wanted_of(row.arg);
        // A string always carries a body; one without is no string here.
        bool fits_kind = args[0] && args[0]->index() == wanted.kind &&
                         (wanted.kind != kString || *std::get_if<StringBody>(args[0].get()));
        if (!fits_kind) {
            ev.fail(span, wants_message(module, row.name, wanted.module, args[0]));
            return {};
        }
    }
    // The record mostly borrows: receiver, arguments, span and names belong to the caller. A
    // handler may use it during the call but must not keep it.
    MethodCall call{ev, self, args, span, module, row.name};
    return row.handler(call);
}

const MethodRow* builtin_method(const Value& receiver, std::string_view name) {
    size_t kind = receiver.index();
    // has_body matters here because a row found for a bodiless string would lead to text_of, which
    // dereferences the body unseen.
    if (kind == kNil || kind == kInstance || name == "size" || !has_body(receiver)) return nullptr;
    return find_row(table_of(kind), name);
}

// The order of the steps decides who answers: an instance's own methods, then the refusal of nil
// and bodiless values, then size(), then the table of the kind. Moving the table lookup ahead of
// the nil test would let a handler reach a missing body.
ValueRef Evaluator::call_method(const ValueRef& value, const Expr& receiver_expr,
                                std::string_view name, std::vector<ValueRef> args,
                                const Span& span) {
    (void)receiver_expr;
    if (const auto* object = std::get_if<std::shared_ptr<Object>>(value.get())) {
        const SpacesuitInfo* suit = *object ? (*object)->suit : nullptr;
        // size() on an instance goes to its own method if its suit defines one, and otherwise
        // falls through to the built-in answer below. Every other name, and an instance with no
        // object or no suit, is left to call_object_method.
        if (name != "size" || !suit || suit->find_method(name)) {
            return call_object_method(object->get(), name, std::move(args), span);
        }
    }
    // A file value without a handle is no file at all; a string, list or map
    // without a body cannot be built here but would be treated alike.
    if (value->index() == kNil || !has_body(*value)) {
        fail(span, "nil has no methods, so ." + std::string(name) + "() has no receiver");
        return {};
    }
    const char* module = module_of(*value);
    // Answered before the tables are consulted, so a row named size in one of them would not be
    // reached from here. The argument count is checked by hand because no row stands behind this
    // method.
    if (name == "size") {
        if (!args.empty()) {
            fail(span, arity_message(module, name, 0, args.size()));
            return {};
        }
        return number_value(Number(value_bytes(value)));
    }
    if (value->index() == kMap) return call_map_method(value, name, std::move(args), span);
    return run_table(*this, table_of(value->index()), value, module, name, args, span);
}

// Runs the map table directly under a fixed module name, so `value` must already be a map with a
// body.
ValueRef Evaluator::call_map_method(const ValueRef& value, std::string_view name,
                                    std::vector<ValueRef> args, const Span& span) {
    return run_table(*this, MAP_METHODS, value, "corvantis.container.map", name, args, span);
}

}  // namespace corvantis
