/*
 * Builds the text shown for the word under the cursor. An include target shows the spaceship's
 * file, a chain starting with "corvantis" shows the language's own help, and a two-word chain
 * shows the help for a method of the variable's type. When these give nothing outside an include,
 * the program's declarations are tried.
 */
#include <string>
#include <vector>

#include "lsp/cursor.h"
#include "lsp/features.h"
#include "lsp/spaceships.h"
#include "lsp/vocabulary.h"

namespace corvantis {
namespace {

// The help texts are laid out in columns, so they are shown as they are.
std::string preformatted(const std::string& text) {
    // The closing fence must stand on its own line, so a newline is added when the text lacks one.
    return "```\n" + text + (text.ends_with("\n") ? "" : "\n") + "```";
}

std::string declaration_text(const SourceMap& sources, const Declaration& decl) {
    return "```corvantis\n" + signature_of(sources, decl) + "\n```\n" +
           declared_where(sources, decl);
}

// The help text of a method called on a variable of a language type.
std::string method_doc(const Query& q, const std::vector<std::string>& parts) {
    std::vector<Declaration> visible =
        visible_at(q.analysis.loaded.program, q.analysis.loaded.sources, q.offset);
    const Declaration* holder = find_declaration(visible, parts[0]);
    if (holder == nullptr || holder->type == nullptr) return {};
    const Vocabulary& words = vocabulary();
    std::string path = type_path(*holder->type);
    // Without a type path, only the instance methods are tried, and they share one help text.
    if (path.empty()) {
        return words.instance_methods.count(parts[1]) ? words.instance_doc : std::string();
    }
    auto methods = words.methods.find(path);
    // The help is that of the whole type, so it is shown only if the type does have a method of
    // this name.
    if (methods == words.methods.end() || !methods->second.count(parts[1])) return {};
    return doc_of(path);
}

}  // namespace

Json hover(const Query& q) {
    Reference ref = reference_at(q.doc.text, q.offset, true);
    if (ref.parts.back().empty()) return nullptr;
    const SourceMap& sources = q.analysis.loaded.sources;
    std::string shown;
    if (ref.in_include) {
        bool rooted = ref.parts.size() == 2 && ref.parts[0] == "corvantis";
        std::string file = ref.parts.size() == 1 || rooted
                               ? spaceship_file(q.doc.path, ref.parts.back(), rooted, q.open)
                               : std::string();
        if (!file.empty()) shown = "spaceship " + file;
    } else if (ref.parts[0] == "corvantis") {
        std::string doc = doc_of(joined(ref.parts, ref.parts.size()));
        if (!doc.empty()) shown = preformatted(doc);
    } else if (ref.parts.size() == 2) {
        std::string doc = method_doc(q, ref.parts);
        if (!doc.empty()) shown = preformatted(doc);
    }
    // A rooted capsule also starts with "corvantis" but has no help text, so it reaches its
    // declaration through this fallback.
    if (shown.empty() && !ref.in_include) {
        std::vector<Declaration> storage;
        if (const Declaration* decl = declaration_named(q, ref.parts, storage))
            shown = declaration_text(sources, *decl);
    }
    if (shown.empty()) return nullptr;
    Span span{ref.start, ref.end, 1, 0};
    return Json{{"contents", {{"kind", "markdown"}, {"value", shown}}},
                {"range", range_of(q.doc, sources, span)}};
}

}  // namespace corvantis
