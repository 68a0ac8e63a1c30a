// The answers to the editor's questions about a place in a document.
#pragma once

#include <cstddef>

#include "front/loader.h"
#include "lsp/convert.h"
#include "lsp/document.h"

namespace corvantis {

struct Query {
    const Document& doc;
    const Analysis& analysis;  // of the document's current text
    const OpenTexts& open;     // every open document's text, by canonical path
    size_t offset;             // the place, in bytes
};

// completion.cpp: a CompletionList.
Json completion(const Query& q);
// hover.cpp: a Hover, or null.
Json hover(const Query& q);
// definition.cpp: a Location, or null.
Json definition(const Query& q);
// symbols.cpp: DocumentSymbols, outermost first.
Json document_symbols(const Document& doc, const Analysis& analysis);

// definition.cpp: what a reference that is not part of the language's own
// vocabulary names, or null: a variable, parameter, field, capsule, method or
// spacesuit of the program.
const Declaration* declaration_named(const Query& q, const std::vector<std::string>& parts,
                                     std::vector<Declaration>& storage);

}  // namespace corvantis
