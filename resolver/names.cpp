// What a name means where it is written, whether a statically known callee gets
// the right number of arguments, and whether a declared type exists. Every
// resolver message is built here or next to the step that finds the problem;
// the singular/plural rule for arguments lives in count_arguments alone.
#include <string>
#include <utility>
#include <vector>

#include "resolver/resolver.h"

namespace corvantis {

// Writes slot codes into names and appends problems to result.errors, so one bad name or type does
// not stop the rest from being checked. resolve_name() and resolve_call() try the frame first,
// then the current suit and the tables in result, so these must already be filled and set for the
// place being resolved. check_type() and check_instance_declaration() only read the tables and
// report.
std::string count_arguments(size_t count) {
    return std::to_string(count) + (count == 1 ? " argument" : " arguments");
}

void Resolver::fail(const Span& span, std::string message) {
    result.errors.push_back(ResolveError{std::move(message), span, std::string(), Span()});
}

void Resolver::fail_with_note(const Span& span, std::string message, const Span& note_span,
                              std::string note) {
    result.errors.push_back(ResolveError{std::move(message), span, std::move(note), note_span});
}

namespace {

bool is_suit_type(const Type& type) {
    return type.family.empty() && !type.name.empty();
}

bool is_map_key(const Type& type) {
    return type.family == "variable" && (type.name == "string" || type.name == "number");
}

}  // namespace

// Type arguments can nest as deep as the parser allowed, so the arguments are
// visited from an explicit stack, in the order a recursive walk would take.
void Resolver::check_type(const Type& type, const Span& fallback) {
    // An empty span means the type has no place of its own in the text, so the error lands on the
    // fallback.
    auto where = [&](const Type& t) { return t.span.start < t.span.end ? t.span : fallback; };
    std::vector<const Type*> pending{&type};
    while (!pending.empty()) {
        const Type& t = *pending.back();
        pending.pop_back();
        size_t count = t.args.size();
        if (is_suit_type(t)) {
            if (!result.find_suit(t.name)) fail(where(t), "no such spacesuit: " + t.name);
        } else if (t.family == "variable") {
            if (count > 0) {
                fail(where(t), "corvantis.variable." + t.name +
                                   " is not generic, so it takes no type arguments");
            }
        } else if (t.family == "container") {
            if (t.name == "map") {
                // A bare map without type arguments is accepted; one argument or three is an
                // error.
                if (count != 0 && count != 2) {
                    fail(where(t),
                         "corvantis.container.map takes two type arguments (a key and a value), "
                         "got " +
                             std::to_string(count));
                } else if (count == 2 && !is_map_key(t.args[0])) {
                    // The key is still pushed below, so a key that names an unknown suit gets both
                    // messages.
                    fail(where(t.args[0]),
                         "a map key must be corvantis.variable.string or "
                         "corvantis.variable.number, not " +
                             unparse(t.args[0]));
                }
            } else if (t.name == "list") {
                if (count > 1) {
                    fail(where(t), "corvantis.container.list takes one type argument, got " +
                                       std::to_string(count));
                }
            } else {
                fail(where(t), "no such container type: " + t.name);
            }
        }
        // Pushed last to first, so the first argument is popped next. This runs even for a type
        // just refused, so mistakes inside its arguments are reported too.
        for (auto arg = t.args.rbegin(); arg != t.args.rend(); ++arg)
            pending.push_back(&*arg);
    }
}

void Resolver::resolve_name(const Name& name, const Span& span) {
    // The order of these tests is the shadowing rule: a frame variable hides a field, a field
    // hides a method, then come capsules and last suits.
    if (const int32_t* slot = lookup(name.name)) {
        name.slot = *slot;
        return;
    }
    int field = lookup_field(name.name);
    if (field >= 0) {
        // Field 2 becomes -5 - 2 = -7. Field codes lie below the other codes, so one integer tells
        // them all apart.
        name.slot = field_code(static_cast<size_t>(field));
    } else if (suit && suit->find_method(name.name)) {
        name.slot = SLOT_METHOD;
    } else if (result.find(name.name)) {
        name.slot = SLOT_CAPSULE;
    } else if (result.find_suit(name.name)) {
        name.slot = SLOT_SPACESUIT;
    } else {
        // The name is left to run time in any case; the error is added only inside a suit or a
        // capsule.
        name.slot = SLOT_BY_NAME;
        if (suit) {
            fail(span, "unknown variable in spacesuit " + suit->name + ": " + name.name);
        } else if (capsule) {
            fail(span, "unknown variable in capsule: " + name.name);
        }
    }
}

bool Resolver::resolve_call(const Call& call, const Span& span) {
    const auto* name = std::get_if<Name>(&call.callee->node);
    // A callee that is not a plain name, or that is a frame variable, has no statically known
    // target, so its arguments are not counted here.
    if (!name || lookup(name->name)) return false;
    size_t expected = 0;
    if (const MethodInfo* method = suit ? suit->find_method(name->name) : nullptr) {
        name->slot = SLOT_METHOD;
        expected = method->capsule_info->arity;
    } else if (const CapsuleInfo* target = result.find(name->name)) {
        name->slot = SLOT_CAPSULE;
        expected = target->arity;
    } else if (const SpacesuitInfo* built = result.find_suit(name->name)) {
        name->slot = SLOT_SPACESUIT;
        // The list runs from the root ancestor down, so a suit without a constructor of its own
        // takes the nearest ancestor's; with none at all it expects no arguments.
        expected = built->ctors.empty() ? 0 : built->ctors.back().capsule_info->arity;
    } else {
        return false;
    }
    if (call.args.size() != expected) {
        fail(span, name->name + " takes " + count_arguments(expected) + ", got " +
                       std::to_string(call.args.size()));
    }
    // True means the callee was identified and its slot written, even when the argument count was
    // wrong.
    return true;
}

// A spacesuit whose constructor needs arguments cannot be default-built, so a
// variable of that type must be declared with them.
void Resolver::check_instance_declaration(const VarDecl& decl, const Span& span) {
    if (decl.init || !is_suit_type(decl.type)) return;
    const SpacesuitInfo* info = result.find_suit(decl.type.name);
    // An unknown suit is passed over here, since check_type() is what reports it.
    if (!info || info->ctors.empty()) return;
    size_t needed = info->ctors.back().capsule_info->arity;
    if (needed == 0) return;
    const std::string& type = decl.type.name;
    fail(span, type + "'s constructor takes " + count_arguments(needed) + ", so " + decl.name +
                   " has to be declared with them: " + type + " " + decl.name + "(...)");
}

}  // namespace corvantis
