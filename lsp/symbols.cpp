/*
 * Builds the editor's outline of a document from its analysed program. Each outline entry becomes
 * one protocol symbol, and a spacesuit also carries its members as children, one level deep.
 */
#include "lsp/features.h"

namespace corvantis {
namespace {

// SymbolKind values of the protocol.
int symbol_kind(DeclKind kind) {
    // Capsules show as functions (12) and spacesuits as classes (5). The protocol has no kind for
    // parameters, so they share 13 with variables.
    switch (kind) {
        case DeclKind::Variable:
        case DeclKind::Parameter:
            return 13;
        case DeclKind::Field:
            return 8;
        case DeclKind::Capsule:
            return 12;
        case DeclKind::Method:
            return 6;
        case DeclKind::Constructor:
            return 9;
        case DeclKind::Spacesuit:
            return 5;
    }
    return 13;
}

Json symbol(const Document& doc, const SourceMap& sources, const Declaration& d) {
    // The protocol requires selectionRange to lie within range, so name_span must be inside span.
    Json s{{"name", d.name},
           {"kind", symbol_kind(d.kind)},
           {"range", range_of(doc, sources, d.span)},
           {"selectionRange", range_of(doc, sources, d.name_span)}};
    if (d.type) s["detail"] = unparse(*d.type);
    return s;
}

}  // namespace

Json document_symbols(const Document& doc, const Analysis& analysis) {
    const SourceMap& sources = analysis.loaded.sources;
    Json out = Json::array();
    for (const OutlineEntry& entry : outline(analysis.loaded.program, sources)) {
        Json s = symbol(doc, sources, entry.decl);
        if (entry.decl.kind == DeclKind::Spacesuit) {
            // Set before the loop, so a spacesuit without members still has an empty list.
            s["children"] = Json::array();
            for (const Declaration& member : entry.members)
                s["children"].push_back(symbol(doc, sources, member));
        }
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace corvantis
