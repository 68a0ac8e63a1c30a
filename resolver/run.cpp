// The resolver pass as a whole. Capsules and spacesuits are all registered and
// laid out before any body is resolved, so code may use a capsule or spacesuit
// declared further down; top-level statements come before capsule bodies.
#include <string>
#include <utility>

#include "resolver/resolver.h"

namespace corvantis {

// Drives the pass in phases that all write into one `result`, each relying on the entries the
// earlier ones registered. Capsules are keyed by name, with a "corvantis." prefix when rooted, so
// a rooted and a plain capsule of the same name coexist.
std::string capsule_key(const Capsule& capsule) {
    return capsule.rooted ? "corvantis." + capsule.name : capsule.name;
}

const CapsuleInfo* ResolveResult::find(std::string_view key) const {
    auto found = capsules.find(key);
    return found == capsules.end() ? nullptr : &found->second;
}

const SpacesuitInfo* ResolveResult::find_suit(std::string_view name) const {
    auto found = suits.find(name);
    return found == suits.end() ? nullptr : &found->second;
}

void Resolver::collect(const Program& program) {
    for (const Item& item : program.items) {
        const auto* decl = std::get_if<Capsule>(&item);
        if (!decl) continue;
        if (!decl->rooted && decl->name == "corvantis") {
            fail(decl->span, "corvantis is reserved and cannot name a capsule");
            continue;
        }
        std::string key = capsule_key(*decl);
        // An existing entry is left untouched, so the first declaration wins and its `decl` marks
        // whose body is resolved later.
        auto [entry, added] = result.capsules.try_emplace(key);
        if (!added) {
            fail_with_note(decl->span, "capsule " + key + " is already defined",
                           entry->second.decl->span, "first defined here");
            continue;
        }
        entry->second.decl = decl;
        entry->second.arity = static_cast<uint32_t>(decl->params.size());
    }
}

ResolveResult Resolver::run(const Program& program) {
    collect(program);
    // Capsules must be registered by now, since spacesuit names are checked against them. Cycles
    // are cut before layout, which copies from finished ancestors.
    collect_suits(program);
    link_supers();
    break_inheritance_cycles();
    for (SpacesuitInfo* info : suit_order)
        resolve_suit(*info);
    for (SpacesuitInfo* info : suit_order)
        resolve_bodies(*info);

    // With no capsule, `declare` hands out no slots; with no spacesuit, `lookup_field` finds
    // nothing.
    capsule = nullptr;
    suit = nullptr;
    scopes.clear();
    for (const Item& item : program.items) {
        const auto* stmt = std::get_if<StmtPtr>(&item);
        if (stmt && *stmt) resolve_stmt(**stmt);
    }

    for (const Item& item : program.items) {
        const auto* decl = std::get_if<Capsule>(&item);
        if (!decl) continue;
        auto entry = result.capsules.find(capsule_key(*decl));
        // A rejected duplicate shares the first one's key but not its `decl`; resolving it too
        // would append its slots to the first one's frame.
        if (entry != result.capsules.end() && entry->second.decl == decl) {
            resolve_capsule(*decl, entry->second);
        }
    }
    // A member is not moved implicitly, so without the move the result would be copied.
    return std::move(result);
}

ResolveResult resolve(const Program& program) {
    Resolver resolver;
    return resolver.run(program);
}

}  // namespace corvantis
