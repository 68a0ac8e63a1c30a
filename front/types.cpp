// Declared types: a rooted path corvantis.<family>.<name> with optional generic
// arguments, the bare root word, or a spacesuit name.
#include <string>

#include "front/parser.h"

namespace corvantis {

Type Parser::parse_type() {
    Type type;
    Nesting nest(*this, type_depth, "type");
    if (!nest) return type;
    size_t start = pos;
    if (is_word(0, "corvantis")) {
        advance();
        if (!is_punct(0, ".")) {
            type.span = span_from(start);
            return type;
        }
        advance();
        type.family = expect_word("'variable' or 'container' after 'corvantis.'");
        if (panic) return type;
        if (!check_type_family(type.family)) return type;
        type.name = expect_word("a type name");
        if (panic) return type;
        if (match_punct("<")) {
            do {
                type.args.push_back(parse_type());
                if (panic) return type;
            } while (match_punct(","));
            // In map<...>= the lexer saw ">=": its ">" closes the arguments.
            if (is_punct(0, ">=")) split_punct(tokens, pos);
            if (!expect_punct(">", "to close the generic arguments")) return type;
        }
        type.span = span_from(start);
        return type;
    }
    if (peek().kind != TokenKind::Word) {
        error(peek(), "expected a type: either a corvantis-rooted type path or a spacesuit name");
        return type;
    }
    type.name = advance().text;
    type.span = span_from(start);
    return type;
}

// The family word and the "." after it; out of line, as its messages would
// otherwise take stack space in every level of nested generic arguments.
bool Parser::check_type_family(const std::string& family) {
    if (family != "variable" && family != "container") {
        error(previous(),
              "'" + family + "' is not a type namespace; expected 'variable' or 'container'");
        return false;
    }
    return expect_punct(".", "after '" + family + "'");
}

}  // namespace corvantis
