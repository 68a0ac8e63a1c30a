// Expressions: precedence climbing over the binary operators, prefix operators,
// postfix chains (members, calls, indexes, slices) and primaries.
//
// The routines on the recursion path (parse_expression, parse_unary,
// parse_prefixed, parse_postfix, finish_call, parse_subscript, parse_primary)
// leave building nodes and messages to small out-of-line helpers. Sanitizer
// builds give every temporary its own guarded stack slot, so what stays in
// these frames decides how deep an expression can nest before the stack runs
// out.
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
        size_t op = pos;
        advance();
        // Parsing the right side one level tighter makes every operator
        // left-associative.
        ExprPtr right = parse_expression(p + 1);
        if (!right) return {};
        left = make_binary(op, std::move(left), std::move(right));
    }
}

ExprPtr Parser::make_binary(size_t op, ExprPtr&& left, ExprPtr&& right) {
    Span span = span_join(left->span, right->span);
    return new_expr(Binary{tokens[op].text, std::move(left), std::move(right)}, span);
}

bool Parser::at_unary_op() const {
    const Token& token = peek();
    return token.kind == TokenKind::Punct && is_unary_op(token.text);
}

ExprPtr Parser::parse_unary() {
    Nesting nest(*this, expr_depth, "expression");
    if (!nest) return {};
    return at_unary_op() ? parse_prefixed() : parse_postfix();
}

// A run of prefix operators is collected and applied innermost first, so it
// costs no recursion; each operator still counts as a level of nesting, which
// bounds the depth of the tree it builds.
ExprPtr Parser::parse_prefixed() {
    std::vector<size_t> ops;
    ExprPtr e;
    while (at_unary_op() && enter(expr_depth, "expression")) {
        ops.push_back(pos);
        advance();
    }
    if (!too_deep) e = parse_postfix();
    expr_depth -= static_cast<int>(ops.size());
    if (!e) return {};
    for (size_t i = ops.size(); i-- > 0;)
        e = make_unary(ops[i], std::move(e));
    return e;
}

ExprPtr Parser::make_unary(size_t op, ExprPtr&& operand) {
    return new_expr(Unary{tokens[op].text, std::move(operand)}, span_from(op));
}

ExprPtr Parser::parse_postfix() {
    size_t start = pos;
    ExprPtr e = parse_primary();
    while (e) {
        if (is_punct(0, ".")) {
            // A "." may begin the next line and still continue the chain.
            e = finish_member(std::move(e), start);
        } else if (!same_line_as_previous()) {
            // A "(" or "[" on a new line starts a new statement instead.
            break;
        } else if (match_punct("(")) {
            e = finish_call(std::move(e), start);
        } else if (match_punct("[")) {
            e = parse_subscript(std::move(e), start);
        } else {
            break;
        }
    }
    return e;
}

ExprPtr Parser::finish_member(ExprPtr&& object, size_t start) {
    advance();
    std::string member = expect_word("a member name after '.'");
    if (member.empty()) return {};
    return new_expr(Member{std::move(object), std::move(member)}, span_from(start));
}

ExprPtr Parser::finish_call(ExprPtr&& callee, size_t start) {
    std::vector<ExprPtr> args;
    if (!parse_arguments(")", args)) return {};
    if (!expect_punct(")", "to close the argument list")) return {};
    return make_call(std::move(callee), std::move(args), start);
}

ExprPtr Parser::make_call(ExprPtr&& callee, std::vector<ExprPtr>&& args, size_t start) {
    return new_expr(Call{std::move(callee), std::move(args)}, span_from(start));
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

ExprPtr Parser::parse_subscript(ExprPtr&& object, size_t start) {
    ExprPtr low;
    if (!is_punct(0, ":")) {
        low = parse_expression(1);
        if (!low) return {};
    }
    if (!match_punct(":")) {
        if (!expect_punct("]", "to close the index")) return {};
        return make_subscript(std::move(object), std::move(low), ExprPtr(), false, start);
    }
    ExprPtr high;
    if (!is_punct(0, "]")) {
        high = parse_expression(1);
        if (!high) return {};
    }
    if (!expect_punct("]", "to close the slice")) return {};
    return make_subscript(std::move(object), std::move(low), std::move(high), true, start);
}

ExprPtr Parser::make_subscript(ExprPtr&& object, ExprPtr&& low, ExprPtr&& high, bool slice,
                               size_t start) {
    if (!slice) return new_expr(Index{std::move(object), std::move(low)}, span_from(start));
    return new_expr(Slice{std::move(object), std::move(low), std::move(high)}, span_from(start));
}

ExprPtr Parser::parse_primary() {
    if (!match_punct("(")) return parse_atom();
    // The group leaves no node: the inner expression keeps its span.
    ExprPtr inner = parse_expression(1);
    if (!inner) return {};
    if (!expect_punct(")", "to close the group")) return {};
    return inner;
}

ExprPtr Parser::parse_atom() {
    size_t at = pos;
    const Token& token = peek();
    switch (token.kind) {
        case TokenKind::Word:
            advance();
            if (token.text == "corvantis") return new_expr(CorvantisLit{}, span_of(token, file));
            return new_expr(Name{token.text, -1}, span_of(token, file));
        case TokenKind::String:
            advance();
            return new_expr(StringLit{token.value, token.text}, span_of(token, file));
        case TokenKind::Number:
            advance();
            // "ms" is the one duration unit; a space before it is allowed, a
            // line break is not.
            if (is_word(0, "ms") && peek().line == token.line) {
                advance();
                Number nanos = Number::mul(token.number, Number(1000000));
                return new_expr(DurationLit{std::move(nanos), token.text + "ms"}, span_from(at));
            }
            return new_expr(NumberLit{token.number, token.text}, span_of(token, file));
        default:
            error(token, "expected an expression, found " + describe(token));
            return {};
    }
}

}  // namespace corvantis
