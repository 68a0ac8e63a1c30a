#include "lsp/analysis.h"

#include <algorithm>
#include <utility>

#include "resolver/resolve.h"

namespace corvantis {
namespace {

// The document's own includes, each with the first source it brought in: the
// loader registers sources in the order it meets them, so a spaceship reached
// through an include has an id at or after that include's own and before the
// next include's.
std::vector<std::pair<uint32_t, Span>> includes_of(const LoadResult& loaded) {
    std::vector<std::pair<uint32_t, Span>> roots;
    std::string dir = directory_of(loaded.sources.path(0));
    for (const Item& item : loaded.program.items) {
        const auto* inc = std::get_if<Include>(&item);
        if (inc == nullptr || !inc->target || inc->span.file != 0) continue;
        std::vector<std::string> candidates;
        if (const auto* name = std::get_if<Name>(&inc->target->node)) {
            candidates = search_paths(name->name, dir, false);
        } else if (const auto* member = std::get_if<Member>(&inc->target->node);
                   member && std::holds_alternative<CorvantisLit>(member->object->node)) {
            candidates = search_paths(member->member, dir, true);
        }
        for (uint32_t id = 1; id < loaded.sources.size(); ++id) {
            const std::string& path = loaded.sources.path(id);
            if (std::find(candidates.begin(), candidates.end(), path) != candidates.end()) {
                roots.emplace_back(id, inc->span);
                break;
            }
        }
    }
    return roots;
}

void place(std::vector<Problem>& problems, const LoadResult& loaded) {
    std::vector<std::pair<uint32_t, Span>> roots;
    bool found_roots = false;
    for (Problem& p : problems) {
        p.shown_at = p.span;
        if (p.span.file == 0) continue;
        if (!found_roots) {
            roots = includes_of(loaded);
            found_roots = true;
        }
        // A problem no include leads to is shown at the top of the document.
        p.shown_at = Span{};
        uint32_t best = 0;
        for (const auto& [id, span] : roots) {
            if (id <= p.span.file && id >= best) {
                best = id;
                p.shown_at = span;
            }
        }
    }
}

}  // namespace

std::shared_ptr<const Analysis> analyze(std::string text, const std::string& path,
                                        const OpenTexts& open) {
    auto done = std::make_shared<Analysis>();
    done->loaded = load(std::move(text), path, &open);
    const LoadResult& loaded = done->loaded;
    if (!loaded.errors.empty()) {
        for (const ParseError& e : loaded.errors)
            done->problems.push_back(Problem{e.message, e.span, e.span, {}, {}});
    } else {
        // The tables point into the program, which stays where it is: it lives
        // in the analysis, already in its final place.
        ResolveResult resolved = resolve(loaded.program);
        for (ResolveError& e : resolved.errors) {
            done->problems.push_back(
                Problem{std::move(e.message), e.span, e.span, std::move(e.note), e.note_span});
        }
    }
    place(done->problems, loaded);
    return done;
}

}  // namespace corvantis
