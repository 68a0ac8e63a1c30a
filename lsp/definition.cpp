/*
 * Finds where the name under the cursor is declared. The name is first read from the text as a
 * dotted chain; an include target then leads to the start of the spaceship's file, and anything
 * else is looked up among the declarations of the syntax tree and answered with the span of its
 * name. A place that names nothing known gives null.
 */
#include <string>
#include <vector>

#include "lsp/cursor.h"
#include "lsp/features.h"
#include "lsp/spaceships.h"
#include "lsp/uri.h"

namespace corvantis {

// The result points into `storage`, which the caller must keep alive and unchanged while using it.
// Chains of three or more words name nothing here.
const Declaration* declaration_named(const Query& q, const std::vector<std::string>& parts,
                                     std::vector<Declaration>& storage) {
    const Program& program = q.analysis.loaded.program;
    const SourceMap& sources = q.analysis.loaded.sources;
    if (parts.empty() || parts.back().empty()) return nullptr;
    storage = visible_at(program, sources, q.offset);
    if (parts.size() == 1) return find_declaration(storage, parts[0]);
    // A rooted capsule, called as corvantis.<name>(...).
    if (parts.size() == 2 && parts[0] == "corvantis")
        return find_declaration(storage, "corvantis." + parts[1]);
    // A member of a variable whose declared type is a spacesuit.
    if (parts.size() == 2) {
        const Declaration* holder = find_declaration(storage, parts[0]);
        if (holder == nullptr || holder->type == nullptr || !holder->type->family.empty())
            return nullptr;
        const Spacesuit* suit = find_spacesuit(program, holder->type->name);
        if (suit == nullptr) return nullptr;
        // This overwrites the vector `holder` points into, so everything needed from the holder
        // has to be read before it.
        storage = members_of(program, sources, *suit);
        for (const Declaration& member : storage) {
            if (member.name == parts[1] && member.kind != DeclKind::Constructor) return &member;
        }
    }
    return nullptr;
}

Json definition(const Query& q) {
    Reference ref = reference_at(q.doc.text, q.offset, true);
    if (ref.parts.back().empty()) return nullptr;
    if (ref.in_include) {
        bool rooted = ref.parts.size() == 2 && ref.parts[0] == "corvantis";
        if (ref.parts.size() != 1 && !rooted) return nullptr;
        std::string file = spaceship_file(q.doc.path, ref.parts.back(), rooted, q.open);
        if (file.empty()) return nullptr;
        // A whole file has no name to point at, so the range is empty and sits at its first
        // character; protocol lines and characters count from zero.
        Json start{{"line", 0}, {"character", 0}};
        return Json{{"uri", uri_of_path(file)}, {"range", {{"start", start}, {"end", start}}}};
    }
    std::vector<Declaration> storage;
    const Declaration* decl = declaration_named(q, ref.parts, storage);
    if (decl == nullptr) return nullptr;
    return location_of(q.doc, q.analysis.loaded.sources, decl->name_span);
}

}  // namespace corvantis
