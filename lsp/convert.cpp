/*
 * Turns the offsets held in spans and declarations into the ranges, locations and short
 * descriptions an editor shows. range_of maps offsets to lines and characters, and location_of
 * adds the URI to its result. Source 0 stands for the open document throughout, so its own URI is
 * used and its name is left out of descriptions.
 */
#include "lsp/convert.h"

#include <algorithm>

#include "lsp/positions.h"
#include "lsp/uri.h"

namespace corvantis {
namespace {

Json position_json(const Position& p) {
    return Json{{"line", p.line}, {"character", p.character}};
}

}  // namespace

Json range_of(const Document& doc, const SourceMap& sources, const Span& span) {
    std::string_view text = sources.text(span.file);
    std::vector<size_t> other;
    const std::vector<size_t>* starts = &doc.starts;
    // The line starts kept with the document serve only for source 0 at an equal length; otherwise
    // they are computed into `other`, which is declared outside the branch so that `starts` stays
    // valid.
    if (span.file != 0 || text.size() != doc.text.size()) {
        other = line_starts(text);
        starts = &other;
    }
    size_t start = std::min<uint64_t>(span.start, text.size());
    size_t end = std::clamp<uint64_t>(span.end, start, text.size());
    // In `ab` the span 1..1 becomes 1..2, but at a newline or at the end of the text it stays
    // empty.
    if (end == start && start < text.size() && text[start] != '\n') ++end;
    return Json{{"start", position_json(position_of(text, *starts, start))},
                {"end", position_json(position_of(text, *starts, end))}};
}

Json location_of(const Document& doc, const SourceMap& sources, const Span& span) {
    std::string uri = span.file == 0 ? doc.uri : uri_of_path(sources.path(span.file));
    return Json{{"uri", uri}, {"range", range_of(doc, sources, span)}};
}

std::string signature_of(const SourceMap& sources, const Declaration& decl) {
    if (decl.type) return unparse(*decl.type) + " " + decl.name;
    std::string_view text = sources.text(decl.span.file);
    size_t start = std::min<uint64_t>(decl.span.start, text.size());
    size_t end = std::min<uint64_t>(decl.span.end, text.size());
    std::string_view line = text.substr(start, end - start);
    // If neither character occurs, both searches give npos and substr keeps everything. `f(a) {`
    // is cut to `f(a) `, and the loop below drops the blank.
    line = line.substr(0, std::min(line.find('\n'), line.find('{')));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
        line.remove_suffix(1);
    return std::string(line);
}

std::string declared_where(const SourceMap& sources, const Declaration& decl) {
    std::string_view text = sources.text(decl.name_span.file);
    size_t at = std::min<uint64_t>(decl.name_span.start, text.size());
    size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + at, '\n'));
    std::string where = "declared ";
    if (decl.name_span.file != 0) where += "in " + sources.path(decl.name_span.file) + " ";
    return where + "on line " + std::to_string(line);
}

}  // namespace corvantis
