// Spacesuit layouts. A spacesuit's field list begins with an exact copy of its
// superclass's, so a field keeps its index in every descendant; its method
// table starts as a copy of the superclass's, with overriding entries replacing
// inherited ones; its constructor chain runs from the root ancestor down. The
// copies share their storage with the superclass's (see InheritedList and
// MethodTable), so a deep chain of spacesuits costs what it declares. Once
// laid out, a spacesuit's fields, methods and constructors never change; only
// the CapsuleInfos they share are filled when bodies are resolved.
//
// Spacesuits are visited in declaration order, so their diagnostics come out
// in source order.
#include <string>
#include <utility>
#include <vector>

#include "resolver/resolver.h"

namespace corvantis {

bool SpacesuitInfo::is_a(std::string_view suit_name) const {
    for (const SpacesuitInfo* s = this; s; s = s->super) {
        if (s->name == suit_name) return true;
    }
    return false;
}

const MethodInfo* SpacesuitInfo::find_method(std::string_view method_name) const {
    return methods.find(method_name);
}

const MethodInfo* MethodTable::find(std::string_view name) const {
    for (const MethodTable* table = this; table; table = table->next) {
        auto found = table->own.find(name);
        if (found != table->own.end()) return &found->second;
    }
    return nullptr;
}

void MethodTable::inherit(const MethodTable& parent) {
    if (parent.count <= kCopiedMethods) {
        // A table this small never looks further: its superclass's was no
        // larger and was copied too. So copying `own` copies all it finds.
        own = parent.own;
        next = nullptr;
    } else {
        own.clear();
        next = &parent;
    }
    count = parent.count;
}

void MethodTable::set(const std::string& name, MethodInfo info) {
    auto [entry, added] = own.insert_or_assign(name, std::move(info));
    if (added && !(next && next->find(name))) ++count;
}

int SpacesuitInfo::find_field(std::string_view field_name) const {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name == field_name) return static_cast<int>(i);
    }
    return -1;
}

namespace {

std::shared_ptr<CapsuleInfo> member_info(const Capsule& capsule) {
    auto info = std::make_shared<CapsuleInfo>();
    info->decl = &capsule;
    info->arity = static_cast<uint32_t>(capsule.params.size());
    return info;
}

}  // namespace

SpacesuitInfo& Resolver::mutable_suit(const SpacesuitInfo& info) {
    return result.suits.find(info.name)->second;
}

void Resolver::collect_suits(const Program& program) {
    for (const Item& item : program.items) {
        const auto* decl = std::get_if<Spacesuit>(&item);
        if (!decl || decl->name.empty()) continue;
        if (const CapsuleInfo* clash = result.find(decl->name)) {
            fail_with_note(
                decl->span,
                decl->name + " is already a capsule; a spacesuit and a capsule cannot share a name",
                clash->decl->span, "the capsule is here");
            continue;
        }
        auto [entry, added] = result.suits.try_emplace(decl->name);
        if (!added) {
            fail_with_note(decl->span, "spacesuit " + decl->name + " is already defined",
                           entry->second.decl->span, "first defined here");
            continue;
        }
        entry->second.decl = decl;
        entry->second.name = decl->name;
        suit_order.push_back(&entry->second);
    }
}

void Resolver::link_supers() {
    for (SpacesuitInfo* info : suit_order) {
        const Spacesuit& decl = *info->decl;
        if (decl.super_name.empty()) continue;
        const SpacesuitInfo* parent = result.find_suit(decl.super_name);
        if (!parent) {
            fail(decl.super_span, "no such spacesuit to inherit from: " + decl.super_name);
        } else if (parent == info) {
            fail(decl.super_span, info->name + " inherits from itself");
        } else {
            info->super = parent;
        }
    }
}

// A chain that neither ends nor comes back to S within as many steps as there
// are spacesuits has a cycle above S; that cycle is cut when its own members
// are visited, so S only loses its own link.
void Resolver::break_inheritance_cycles() {
    size_t limit = suit_order.size();
    for (SpacesuitInfo* info : suit_order) {
        size_t steps = 0;
        for (const SpacesuitInfo* up = info->super; up; up = up->super) {
            if (up == info) {
                fail(info->decl->super_span,
                     info->name + " inherits from itself through " + info->decl->super_name);
                info->super = nullptr;
                break;
            }
            if (++steps > limit) {
                fail(info->decl->super_span,
                     "the inheritance chain above " + info->name + " does not terminate");
                info->super = nullptr;
                break;
            }
        }
    }
}

// Ancestors are laid out first, so each copies a finished layout. The chain is
// gathered into a list rather than followed by recursion, since it can be as
// long as the program has spacesuits.
void Resolver::resolve_suit(SpacesuitInfo& info) {
    std::vector<SpacesuitInfo*> chain;
    for (SpacesuitInfo* s = &info; s && laid_out.insert(s).second;
         s = s->super ? &mutable_suit(*s->super) : nullptr) {
        chain.push_back(s);
    }
    for (auto s = chain.rbegin(); s != chain.rend(); ++s)
        build_layout(**s);
}

void Resolver::build_layout(SpacesuitInfo& info) {
    const Spacesuit& decl = *info.decl;
    const SpacesuitInfo* parent = info.super;
    if (parent) {
        info.fields.inherit(parent->fields);
        info.methods.inherit(parent->methods);
    }
    // Fields go first, so a method clashes with a field whichever was written first.
    for (const SuitMember& member : decl.members) {
        const auto* field = std::get_if<Field>(&member);
        if (!field) continue;
        check_type(field->type, field->span);
        int existing = info.find_field(field->name);
        if (existing >= 0) {
            const SpacesuitInfo* owner = info.fields[static_cast<size_t>(existing)].owner;
            fail(field->span, "field " + field->name + " is already declared in " +
                                  (owner == &info ? std::string("this spacesuit") : owner->name));
            continue;
        }
        info.fields.push_back(
            FieldInfo{field->name, field->type, field->access, field->init.get(), &info});
    }
    if (parent) info.ctors.inherit(parent->ctors);
    std::vector<OwnMember> own;
    for (const SuitMember& member : decl.members) {
        const auto* method = std::get_if<Method>(&member);
        if (!method || method->capsule.name.empty()) continue;
        const Capsule& capsule = method->capsule;
        if (method->is_constructor) {
            if (!info.ctors.empty() && info.ctors.back().owner == &info) {
                fail(capsule.span, info.name + " already has a constructor");
                continue;
            }
            auto capsule_info = member_info(capsule);
            info.ctors.push_back(MethodInfo{method->access, &info, capsule_info});
            own.push_back(OwnMember{&capsule, capsule_info});
            continue;
        }
        if (info.find_field(capsule.name) >= 0) {
            fail(capsule.span, capsule.name + " is already a field of " + info.name +
                                   "; a field and a method cannot share a name");
            continue;
        }
        bool repeated = false;
        for (const OwnMember& earlier : own)
            repeated |= earlier.capsule->name == capsule.name;
        if (repeated) {
            fail(capsule.span, "method " + capsule.name + " is already defined in " + info.name);
            continue;
        }
        auto capsule_info = member_info(capsule);
        info.methods.set(capsule.name, MethodInfo{method->access, &info, capsule_info});
        own.push_back(OwnMember{&capsule, capsule_info});
    }
    // Ancestors' constructors run without arguments; only the last one gets any.
    for (size_t i = 0; i + 1 < info.ctors.size(); ++i) {
        const MethodInfo& ctor = info.ctors[i];
        size_t needed = ctor.capsule_info->arity;
        if (needed == 0) continue;
        fail(decl.super_span, info.name + " inherits from " +
                                  (ctor.owner ? ctor.owner->name : std::string("a spacesuit")) +
                                  ", whose constructor takes " + count_arguments(needed) +
                                  ", and there is no syntax yet for passing them");
    }
    own_methods[&info] = std::move(own);
}

void Resolver::resolve_bodies(SpacesuitInfo& info) {
    for (const OwnMember& member : own_methods[&info]) {
        suit = &info;
        visible_fields = info.fields.size();
        resolve_capsule(*member.capsule, *member.info);
        suit = nullptr;
    }
    // An initializer runs while the instance is being built, so it sees only the
    // fields laid out before its own.
    size_t first_own = info.super ? info.super->fields.size() : 0;
    for (size_t i = first_own; i < info.fields.size(); ++i) {
        if (!info.fields[i].initializer) continue;
        capsule = nullptr;
        scopes.clear();
        suit = &info;
        visible_fields = i;
        resolve_expr(*info.fields[i].initializer);
        suit = nullptr;
    }
    visible_fields = 0;
}

}  // namespace corvantis
