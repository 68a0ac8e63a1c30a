// Expressions: precedence climbing over the binary operators, prefix operators,
// postfix chains (members, calls, indexes, slices) and primaries.
#include <string>
#include <utility>
#include <vector>

#include "front/parser.h"

namespace corvantis {

ExprPtr Parser::parse_expression(int min_precedence) {
    ExprPtr left = parse_unary();
    if (!left) return {};
    for (;;) {
        const Token& token = peek();
        if (token.kind != TokenKind::Punct) return left;
        int p = precedence(token.text);
        if (p == 0 || p < min_precedence) return left;
        std::string op = advance().text;
        // Parsing the right side one level tighter makes every operator
        // left-associative.
        ExprPtr right = parse_expression(p + 1);
        if (!right) return {};
        Span span = span_join(left->span, right->span);
        left = make_expr(Binary{std::move(op), std::move(left), std::move(right)}, span);
    }
}

ExprPtr Parser::parse_unary() {
    Nesting nest(*this, expr_depth, "expression");
    if (!nest) return {};
    const Token& token = peek();
    if (token.kind != TokenKind::Punct || !is_unary_op(token.text)) return parse_postfix();
    size_t start = pos;
    std::string op = advance().text;
    ExprPtr operand = parse_unary();
    if (!operand) return {};
    return make_expr(Unary{std::move(op), std::move(operand)}, span_from(start));
}

ExprPtr Parser::parse_postfix() {
    size_t start = pos;
    ExprPtr e = parse_primary();
    if (!e) return {};
    for (;;) {
        // A "." may begin the next line and still continue the chain.
        if (match_punct(".")) {
            std::string member = expect_word("a member name after '.'");
            if (member.empty()) return {};
            e = make_expr(Member{std::move(e), std::move(member)}, span_from(start));
            continue;
        }
        // A "(" or "[" on a new line starts a new statement instead.
        if (!same_line_as_previous()) return e;
        if (match_punct("(")) {
            std::vector<ExprPtr> args;
            if (!parse_arguments(")", args)) return {};
            if (!expect_punct(")", "to close the argument list")) return {};
            e = make_expr(Call{std::move(e), std::move(args)}, span_from(start));
            continue;
        }
        if (match_punct("[")) {
            e = parse_subscript(std::move(e), start);
            if (!e) return {};
            continue;
        }
        return e;
    }
}

bool Parser::parse_arguments(std::string_view close, std::vector<ExprPtr>& args) {
    if (is_punct(0, close)) return true;
    do {
        ExprPtr arg = parse_expression(1);
        if (!arg) return false;
        args.push_back(std::move(arg));
    } while (match_punct(","));
    return true;
}

ExprPtr Parser::parse_subscript(ExprPtr object, size_t start) {
    ExprPtr low;
    if (!is_punct(0, ":")) {
        low = parse_expression(1);
        if (!low) return {};
    }
    if (match_punct(":")) {
        ExprPtr high;
        if (!is_punct(0, "]")) {
            high = parse_expression(1);
            if (!high) return {};
        }
        if (!expect_punct("]", "to close the slice")) return {};
        return make_expr(Slice{std::move(object), std::move(low), std::move(high)},
                         span_from(start));
    }
    if (!expect_punct("]", "to close the index")) return {};
    return make_expr(Index{std::move(object), std::move(low)}, span_from(start));
}

ExprPtr Parser::parse_primary() {
    size_t at = pos;
    const Token& token = peek();
    switch (token.kind) {
        case TokenKind::Word:
            advance();
            if (token.text == "corvantis") return make_expr(CorvantisLit{}, span_of(token, file));
            return make_expr(Name{token.text, -1}, span_of(token, file));
        case TokenKind::String:
            advance();
            return make_expr(StringLit{token.value, token.text}, span_of(token, file));
        case TokenKind::Number:
            advance();
            // "ms" is the one duration unit; a space before it is allowed, a
            // line break is not.
            if (is_word(0, "ms") && peek().line == token.line) {
                advance();
                Number nanos = Number::mul(token.number, Number(1000000));
                return make_expr(DurationLit{std::move(nanos), token.text + "ms"}, span_from(at));
            }
            return make_expr(NumberLit{token.number, token.text}, span_of(token, file));
        case TokenKind::Punct:
            if (token.text == "(") {
                advance();
                // The group leaves no node: the inner expression keeps its span.
                ExprPtr inner = parse_expression(1);
                if (!inner) return {};
                if (!expect_punct(")", "to close the group")) return {};
                return inner;
            }
            break;
        default:
            break;
    }
    error(token, "expected an expression, found " + describe(token));
    return {};
}

}  // namespace corvantis
