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

ParseResult unterminated(const Token& token, uint32_t file) {
    return ParseResult{Program{}, {ParseError{token.text, span_of(token, file)}}};
}

}  // namespace

ParseResult parse(std::vector<Token> tokens, uint32_t file) {
    // An unterminated literal leaves the rest of the text unlexed, so nothing
    // of it is worth parsing: that one error is the whole report.
    for (const Token& token : tokens) {
        if (token.kind == TokenKind::Error) return unterminated(token, file);
    }
    Parser parser(std::move(tokens), file);
    return parser.run();
}

ParseResult parse(std::string_view text, uint32_t file) {
    std::vector<Token> tokens = lex(text);
    // The lexer puts an error token only just before the End token, so there is
    // no need to search a long list for one.
    if (tokens.size() >= 2 && tokens[tokens.size() - 2].kind == TokenKind::Error) {
        return unterminated(tokens[tokens.size() - 2], file);
    }
    Parser parser(std::move(tokens), file);
    return parser.run();
}

}  // namespace corvantis
