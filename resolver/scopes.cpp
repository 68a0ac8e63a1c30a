// Scopes and frame slots. Every parameter and local of a capsule gets its own
// slot, numbered in walk order and never reused, so a frame has exactly
// `slot_count` cells however the scopes nest. Outside a capsule (top-level code
// and field initializers) nothing gets a slot: such variables are found by name
// at run time.
#include <algorithm>

#include "resolver/resolver.h"

namespace corvantis {

const int32_t* Resolver::lookup(std::string_view name) const {
    for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
        auto found = scope->find(name);
        if (found != scope->end()) return &found->second;
    }
    return nullptr;
}

int32_t Resolver::add_slot(const std::string& name, const Type& type) {
    int32_t slot = static_cast<int32_t>(capsule->slot_count++);
    capsule->slot_types.push_back(type);
    capsule->slot_names.push_back(name);
    return slot;
}

int32_t Resolver::declare(const std::string& name, const Type& type, const Span& span) {
    if (name == "corvantis") {
        fail(span, "corvantis is reserved and cannot be declared");
        return SLOT_BY_NAME;
    }
    if (!capsule || scopes.empty()) return SLOT_BY_NAME;
    auto& scope = scopes.back();
    auto existing = scope.find(name);
    if (existing != scope.end()) {
        fail(span, name + " is already declared in this scope");
        return existing->second;
    }
    int32_t slot = add_slot(name, type);
    scope.emplace(name, slot);
    return slot;
}

int Resolver::lookup_field(std::string_view name) const {
    if (!suit) return -1;
    size_t visible = std::min(visible_fields, suit->fields.size());
    for (size_t i = 0; i < visible; ++i) {
        if (suit->fields[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace corvantis
