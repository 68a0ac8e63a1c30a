// Declarations: includes, capsules and their signatures, spacesuits with their
// access blocks, fields, methods and constructors.
#include <string>
#include <utility>

#include "front/parser.h"

namespace corvantis {

// Expects the cursor on corvantis.include and steps over its three tokens. An empty target marks a
// failed parse, and then the span is left unset. If only the ")" is missing, target and span are
// both kept and panic tells the caller to recover.
Include Parser::parse_include() {
    size_t start = pos;
    for (int i = 0; i < 3; ++i)
        advance();
    Include include;
    if (!expect_punct("(", "after corvantis.include")) return include;
    include.target = parse_expression(1);
    if (include.target) {
        expect_punct(")", "to close corvantis.include");
        include.span = span_from(start);
    }
    return include;
}

Capsule Parser::parse_capsule() {
    size_t start = pos;
    for (int i = 0; i < 3; ++i)
        advance();
    Capsule capsule;
    // In "corvantis.capsule corvantis.launch(...)" the root and dot are dropped: name becomes
    // "launch" and rooted records the prefix. Methods never get here with a root, because
    // parse_suit_member rejects it first.
    if (is_word(0, "corvantis") && is_punct(1, ".")) {
        advance();
        advance();
        capsule.rooted = true;
    }
    capsule.name = expect_word("a capsule name");
    if (panic) return capsule;
    parse_signature(capsule, true);
    capsule.span = span_from(start);
    return capsule;
}

// Reads everything after the name, including the body, for capsules, methods and constructors
// alike. A failure before the body returns early with panic set and body empty, so callers must
// check one of these before relying on the capsule.
void Parser::parse_signature(Capsule& capsule, bool allow_returns) {
    if (!expect_punct("(", "to open the parameter list")) return;
    // An empty list skips the loop. Once a comma has been taken another parameter must follow.
    if (!is_punct(0, ")")) {
        do {
            size_t start = pos;
            Type type = parse_type();
            if (panic) return;
            std::string name = expect_word("a parameter name after its type");
            if (panic) return;
            capsule.params.push_back(Param{std::move(type), std::move(name), span_from(start)});
        } while (match_punct(","));
    }
    if (!expect_punct(")", "to close the parameter list")) return;
    // The returns clause is optional; without it capsule.returns stays disengaged. Constructors
    // pass allow_returns as false and get a specific message here instead of a complaint about a
    // missing body.
    if (at_language_path("returns")) {
        if (!allow_returns) {
            error(peek(),
                  "a constructor declares no corvantis.returns; what it produces is the object");
            return;
        }
        for (int i = 0; i < 3; ++i)
            advance();
        if (!expect_punct("(", "after corvantis.returns")) return;
        capsule.returns = parse_type();
        if (panic) return;
        if (!expect_punct(")", "to close corvantis.returns")) return;
    }
    capsule.body = parse_block();
}

// Every early return hands back a partly filled suit with panic set. A missing superclass is not
// an error: empty parentheses leave super_name empty.
Spacesuit Parser::parse_spacesuit() {
    size_t start = pos;
    for (int i = 0; i < 3; ++i)
        advance();
    Spacesuit suit;
    suit.name = expect_word("a spacesuit name");
    if (panic) return suit;
    if (suit.name == "corvantis") {
        error(previous(),
              "'corvantis' is reserved as the language root and cannot name a spacesuit");
        return suit;
    }
    if (!expect_punct("(", "after the spacesuit name")) return suit;
    if (!is_punct(0, ")")) {
        size_t super_start = pos;
        suit.super_name = expect_word("a superclass name, or nothing at all");
        if (panic) return suit;
        suit.super_span = span_from(super_start);
    }
    if (!expect_punct(")", "to close the superclass")) return suit;
    if (!expect_punct("{", "to open the spacesuit body")) return suit;
    while (!at_end() && !is_punct(0, "}")) {
        size_t before = pos;
        parse_access_block(suit);
        if (panic) synchronize();
        // synchronize can stop where it started. With "{" on one line and a stray "Hull h" on the
        // next, the access check fails on Hull, and recovery halts there at once because Hull
        // starts a construct on a new line. Dropping one token keeps the loop from spinning
        // forever.
        if (pos == before) advance();
        if (halted()) break;
    }
    // After a halt the brace may not be under the cursor, but error is silent then, so no second
    // message appears.
    expect_punct("}", "to close the spacesuit body");
    suit.span = span_from(start);
    return suit;
}

// A suit may have several blocks of either kind. Their members go into one list in source order,
// each carrying its own access. If neither word matches, nothing is consumed and the caller
// recovers.
void Parser::parse_access_block(Spacesuit& suit) {
    Access access;
    if (at_language_path("public")) {
        access = Access::Public;
    } else if (at_language_path("protected")) {
        access = Access::Protected;
    } else {
        error(peek(),
              "expected corvantis.protected or corvantis.public; every spacesuit member belongs "
              "to one of them");
        return;
    }
    for (int i = 0; i < 3; ++i)
        advance();
    if (!expect_punct("{", "to open the access block")) return;
    while (!at_end() && !is_punct(0, "}")) {
        size_t before = pos;
        parse_suit_member(suit, access);
        if (panic) synchronize();
        if (pos == before) advance();
        if (halted()) break;
    }
    expect_punct("}", "to close the access block");
}

// Lookahead alone picks the form: a word before "(" is a constructor, corvantis.capsule a method,
// a type a field. Constructors and methods are added only if they parsed without panic, so broken
// ones leave no entry in members.
void Parser::parse_suit_member(Spacesuit& suit, Access access) {
    const Token& first = peek();
    if (first.kind == TokenKind::Word && is_punct(1, "(")) {
        if (first.text != suit.name) {
            error(first, "a constructor is named after its spacesuit; expected " + suit.name +
                             ", found " + first.text);
            return;
        }
        size_t start = pos;
        Capsule capsule;
        capsule.name = advance().text;
        parse_signature(capsule, false);
        if (panic) return;
        capsule.span = span_from(start);
        suit.members.push_back(Method{access, true, std::move(capsule)});
        return;
    }
    if (at_language_path("capsule")) {
        if (is_word(3, "corvantis")) {
            error(peek(3),
                  "a spacesuit method is named bare; corvantis.<name> is reserved for the runtime");
            return;
        }
        Capsule capsule = parse_capsule();
        if (panic) return;
        suit.members.push_back(Method{access, false, std::move(capsule)});
        return;
    }
    if (at_type()) {
        size_t start = pos;
        Type type = parse_type();
        if (panic) return;
        // at_type also accepts types with no name behind them, so the name is checked here. It
        // must share the type's line, or the first word of the next line would be taken as the
        // field name.
        if (peek().kind != TokenKind::Word || !same_line_as_previous()) {
            error(peek(), "expected a field name after the type");
            return;
        }
        std::string name = advance().text;
        if (name == "corvantis") {
            error(previous(),
                  "'corvantis' is reserved as the language root and cannot name a field");
            return;
        }
        ExprPtr init;
        if (match_punct("=")) {
            init = parse_expression(1);
            // Giving up here keeps an empty init meaning that no initializer was written, not that
            // one failed to parse.
            if (!init) return;
        }
        Span span = span_from(start);
        expect_statement_end();
        // The field is kept even if expect_statement_end complained: "Hull h = x y" reports y but
        // still records h with init x.
        suit.members.push_back(
            Field{access, std::move(type), std::move(name), std::move(init), span});
        return;
    }
    error(peek(), "expected a field declaration or a corvantis.capsule inside a spacesuit");
}

}  // namespace corvantis
