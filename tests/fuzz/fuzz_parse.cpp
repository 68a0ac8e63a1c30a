// Lexer and parser on arbitrary bytes: every input ends in a tree or in at most
// the parser's limit of errors, each of which renders with a caret inside its
// own source text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver/diagnostics.h"
#include "front/ast.h"
#include "front/lexer.h"
#include "front/parser.h"

using namespace corvantis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    SourceMap sources(text, "fuzz.corv");
    ParseResult parsed = parse(std::string_view(text), 0);
    if (parsed.errors.size() > kMaxParseErrors) std::abort();
    for (const ParseError& error : parsed.errors) {
        if (error.span.start > error.span.end || error.span.end > text.size()) std::abort();
        if (error.message.empty()) std::abort();
        std::string shown = format_error(error, sources);
        if (shown.rfind("corvantis: ", 0) != 0 || shown.back() != '\n') std::abort();
    }
    return 0;
}
