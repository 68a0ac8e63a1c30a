// Unary and binary operators. Both operands are always evaluated: the language
// has no short-circuit operators. Two numbers are the common case and are
// tried first; their small forms never leave 64-bit arithmetic.
#include <string>

#include "eval/evaluator.h"
#include "eval/helpers.h"
#include "front/corvantis_string.h"

namespace corvantis {

namespace {

enum class Op { Eq, Ne, Lt, Le, Gt, Ge, Add, Sub, Mul, Div, Mod, Other };

Op op_of(const std::string& op) {
    if (op.size() == 1) {
        switch (op[0]) {
            case '+':
                return Op::Add;
            case '-':
                return Op::Sub;
            case '*':
                return Op::Mul;
            case '/':
                return Op::Div;
            case '%':
                return Op::Mod;
            case '<':
                return Op::Lt;
            case '>':
                return Op::Gt;
            default:
                return Op::Other;
        }
    }
    if (op.size() == 2 && op[1] == '=') {
        switch (op[0]) {
            case '=':
                return Op::Eq;
            case '!':
                return Op::Ne;
            case '<':
                return Op::Le;
            case '>':
                return Op::Ge;
            default:
                return Op::Other;
        }
    }
    return Op::Other;
}

bool is_ordering(Op op) {
    return op == Op::Lt || op == Op::Le || op == Op::Gt || op == Op::Ge;
}

bool ordered(Op op, int order) {
    switch (op) {
        case Op::Lt:
            return order < 0;
        case Op::Le:
            return order <= 0;
        case Op::Gt:
            return order > 0;
        default:
            return order >= 0;
    }
}

}  // namespace

ValueRef Evaluator::eval_unary(const Unary& unary, const Span& span) {
    if (!unary.operand) {
        fail(span, "malformed unary " + unary.op);
        return {};
    }
    ValueRef operand = eval(*unary.operand);
    if (!errors.empty() || !operand) return {};
    if (unary.op == "-") {
        if (const Number* n = std::get_if<Number>(operand.get())) return number_ref(n->negated());
        fail(span, "unary - wants a corvantis.variable.number, got " + to_string(*operand));
        return {};
    }
    if (unary.op == "!") {
        if (const bool* b = std::get_if<bool>(operand.get())) return bool_ref(!*b);
        fail(span, "! wants a corvantis.variable.bool, got " + to_string(*operand));
        return {};
    }
    fail(span, "unknown unary operator " + unary.op);
    return {};
}

ValueRef Evaluator::eval_binary(const Binary& binary, const Span& span) {
    if (!binary.left || !binary.right) {
        fail(span, "malformed " + binary.op);
        return {};
    }
    ValueRef left = eval(*binary.left);
    if (!errors.empty() || !left) return {};
    ValueRef right = eval(*binary.right);
    if (!errors.empty() || !right) return {};
    Op op = op_of(binary.op);

    const Number* a = std::get_if<Number>(left.get());
    const Number* b = std::get_if<Number>(right.get());
    if (a && b) {
        switch (op) {
            case Op::Add:
                return number_ref(Number::add(*a, *b));
            case Op::Sub:
                return number_ref(Number::sub(*a, *b));
            case Op::Mul:
                return number_ref(Number::mul(*a, *b));
            case Op::Div:
                if (b->sign() == 0) break;
                return number_ref(Number::divide(*a, *b, static_cast<int>(division_digits)));
            case Op::Mod:
                if (b->sign() == 0) break;
                return number_ref(Number::modulo(*a, *b));
            case Op::Eq:
                return bool_ref(Number::compare(*a, *b) == 0);
            case Op::Ne:
                return bool_ref(Number::compare(*a, *b) != 0);
            case Op::Other:
                break;
            default:
                return bool_ref(ordered(op, Number::compare(*a, *b)));
        }
        if (op == Op::Div) {
            fail(span, "division by zero");
            return {};
        }
        if (op == Op::Mod) {
            fail(span, "modulo by zero");
            return {};
        }
    }
    if (op == Op::Eq) return bool_ref(value_equals(*left, *right));
    if (op == Op::Ne) return bool_ref(!value_equals(*left, *right));

    const StringBody* s = std::get_if<StringBody>(left.get());
    const StringBody* t = std::get_if<StringBody>(right.get());
    if (op == Op::Add && (s || t)) {
        if (s && t) return make_value(**s + **t);
        if (s && b) return make_value(**s + encode_raw(b->to_string()));
        if (a && t) return make_value(encode_raw(a->to_string()) + **t);
    }
    if (s && t && is_ordering(op)) return bool_ref(ordered(op, (*s)->compare(**t)));

    fail(span, binary.op + " does not apply to " + to_string(*left) + " and " + to_string(*right));
    return {};
}

}  // namespace corvantis
