// Spans and declarations in the protocol's terms.
#pragma once

#include <nlohmann/json.hpp>

#include "front/lexer.h"
#include "lsp/declarations.h"
#include "lsp/document.h"

namespace corvantis {

using Json = nlohmann::json;

// The range of a span in its source; source 0 is the document. An empty span
// covers the character it starts at, so that an editor has something to mark.
Json range_of(const Document& doc, const SourceMap& sources, const Span& span);
// A location: the URI of the span's source and its range.
Json location_of(const Document& doc, const SourceMap& sources, const Span& span);

// How a declaration reads: its type and name, or its declaration line up to
// the "{" of its body.
std::string signature_of(const SourceMap& sources, const Declaration& decl);
// "declared on line 3", or "declared in util.corv on line 3" for another source.
std::string declared_where(const SourceMap& sources, const Declaration& decl);

}  // namespace corvantis
