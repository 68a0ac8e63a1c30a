// The top-level loop and the parse entry points.
#include <utility>

#include "front/parser.h"

namespace corvantis {

ParseResult Parser::run() {
    Program program;
    while (!halted() && !at_end()) {
        size_t before = pos;
        if (at_language_path("include")) {
            program.items.push_back(parse_include());
        } else if (at_language_path("capsule")) {
            program.items.push_back(parse_capsule());
        } else if (at_language_path("spacesuit")) {
            program.items.push_back(parse_spacesuit());
        } else if (StmtPtr stmt = parse_statement()) {
            program.items.push_back(std::move(stmt));
        }
        if (pos == before) {
            if (errors.empty()) error(peek(), "unexpected " + describe(peek()));
            advance();
        }
        if (panic) synchronize();
    }
    return ParseResult{std::move(program), std::move(errors)};
}

namespace {

// Parses a token list after looking for an error token from index `from` on:
// an unterminated literal leaves the rest of the text unlexed, so nothing of it
// is worth parsing, and that one error is the whole report.
ParseResult parse_from(std::vector<Token> tokens, size_t from, uint32_t file) {
    for (size_t i = from; i < tokens.size(); ++i) {
        if (tokens[i].kind == TokenKind::Error) {
            return ParseResult{Program{}, {ParseError{tokens[i].text, span_of(tokens[i], file)}}};
        }
    }
    Parser parser(std::move(tokens), file);
    return parser.run();
}

}  // namespace

ParseResult parse(std::vector<Token> tokens, uint32_t file) {
    return parse_from(std::move(tokens), 0, file);
}

ParseResult parse(std::string_view text, uint32_t file) {
    std::vector<Token> tokens = lex(text);
    // The lexer puts an error token only just before the End token, so a long
    // list need not be searched.
    const size_t from = tokens.size() >= 2 ? tokens.size() - 2 : 0;
    return parse_from(std::move(tokens), from, file);
}

}  // namespace corvantis
