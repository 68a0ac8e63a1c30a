// Unary and binary operators. Both operands are always evaluated: the language
// has no short-circuit operators. Two numbers are the common case and are
// tried first; their small forms never leave 64-bit arithmetic.
#include <algorithm>
#include <array>
#include <string>

#include "eval/binary_ops.h"
#include "eval/display.h"
#include "eval/evaluator.h"
#include "eval/helpers.h"
#include "front/corvantis_string.h"

namespace corvantis {

namespace {

// Leaves, and operators over leaves, run no capsule: evaluating one cannot
// replace a local that an operator has already looked at.
bool is_leaf(const Expr& expr) {
    return expr.node.index() <= 3;
}

bool runs_nothing(const Expr& expr) {
    if (is_leaf(expr)) return true;
    if (const auto* binary = std::get_if<Binary>(&expr.node)) {
        return binary->left && binary->right && is_leaf(*binary->left) && is_leaf(*binary->right);
    }
    if (const auto* unary = std::get_if<Unary>(&expr.node)) {
        return unary->operand && is_leaf(*unary->operand);
    }
    return false;
}

// The result of op on two whole numbers that fit 64 bits, made without a
// Number; empty when the exact arithmetic has to decide.
ValueRef whole_result(BinOp op, const Number& a, const Number& b) {
    long long x = 0, y = 0;
    if (!a.small_whole(x) || !b.small_whole(y)) return {};
    Whole whole = whole_fast(op, x, y);
    if (whole.kind == Whole::Integer) return number_value(whole.integer);
    if (whole.kind == Whole::Truth) return bool_value(whole.truth);
    return {};
}

}  // namespace

const Number* Evaluator::literal_number(const Expr& expr) const {
    const auto* literal = std::get_if<NumberLit>(&expr.node);
    return literal && depth < static_cast<int>(max_depth) ? &literal->value : nullptr;
}

const Value* Evaluator::borrowed(const Expr& expr, bool borrow) {
    // A leaf still takes its turn at the nesting check: only below the limit
    // may it skip eval.
    if (depth >= static_cast<int>(max_depth)) return nullptr;
    size_t kind = expr.node.index();
    if (kind <= 1) return eval_constant(expr).get();
    if (kind == 3 && borrow) {
        int code = std::get_if<Name>(&expr.node)->slot;
        if (code >= 0 && frame && static_cast<size_t>(code) < frame->cells.size()) {
            return frame->cells[static_cast<size_t>(code)].get();
        }
    }
    return nullptr;
}

ValueRef Evaluator::eval_unary(const Unary& unary, const Span& span) {
    if (!unary.operand) {
        fail(span, "malformed unary " + unary.op);
        return {};
    }
    const Value* operand_value = borrowed(*unary.operand, true);
    ValueRef hold = operand_value ? ValueRef() : eval(*unary.operand);
    if (!operand_value) {
        if (!errors.empty() || !hold) return {};
        operand_value = hold.get();
    }
    return apply_unary(unary.op, *operand_value, span);
}

ValueRef Evaluator::apply_unary(std::string_view op, const Value& operand, const Span& span) {
    if (op == "-") {
        if (const Number* n = std::get_if<Number>(&operand)) return number_value(n->negated());
        fail(span, "unary - wants a corvantis.variable.number, got " + to_string(operand));
        return {};
    }
    if (op == "!") {
        if (const bool* b = std::get_if<bool>(&operand)) return bool_value(!*b);
        fail(span, "! wants a corvantis.variable.bool, got " + to_string(operand));
        return {};
    }
    fail(span, "unknown unary operator " + std::string(op));
    return {};
}

ValueRef Evaluator::eval_binary(const Binary& binary, const Span& span) {
    if (!binary.left || !binary.right) {
        fail(span, "malformed " + binary.op);
        return {};
    }
    const Expr& left_expr = *binary.left;
    const Expr& right_expr = *binary.right;
    // A number literal serves as it stands in the tree; a value is looked up
    // for it only when the operator needs one.
    // The holds are initialised by the calls themselves, so no result is
    // moved from one handle to another on the way.
    const Number* a = literal_number(left_expr);
    const Value* left = a ? nullptr : borrowed(left_expr, runs_nothing(right_expr));
    ValueRef left_hold = a || left ? ValueRef() : eval(left_expr);
    if (!a) {
        if (!left) {
            if (!errors.empty() || !left_hold) return {};
            left = left_hold.get();
        }
        a = std::get_if<Number>(left);
    }
    const Number* b = literal_number(right_expr);
    const Value* right = b ? nullptr : borrowed(right_expr, true);
    ValueRef right_hold = b || right ? ValueRef() : eval(right_expr);
    if (!b) {
        if (!right) {
            if (!errors.empty() || !right_hold) return {};
            right = right_hold.get();
        }
        b = std::get_if<Number>(right);
    }
    BinOp op = bin_op_of(binary.op);
    if (a && b) {
        if (ValueRef whole = whole_result(op, *a, *b)) return whole;
    }
    if (!left) left = eval_constant(left_expr).get();
    if (!right) right = eval_constant(right_expr).get();
    return apply_binary(op, binary.op, *left, *right, span);
}

namespace {

// The units a whole number's text is written in, looked up once here so
// that writing a digit is a table-free add.
constexpr char16_t kZeroUnit = UNIT_OF_BYTE[static_cast<unsigned char>('0')];
constexpr char16_t kMinusUnit = UNIT_OF_BYTE[static_cast<unsigned char>('-')];
static_assert([] {
    for (int d = 0; d < 10; ++d) {
        if (UNIT_OF_BYTE[static_cast<unsigned char>('0' + d)] != kZeroUnit + d) return false;
    }
    return true;
}());

// Room for the text of any 64-bit integer, its sign included.
constexpr size_t kWholeRoom = 24;

// The units of every two-digit pair from 00 to 99, so that a number's text
// takes one division per two digits.
constexpr std::array<char16_t, 200> kDigitPairs = [] {
    std::array<char16_t, 200> pairs{};
    for (int d = 0; d < 100; ++d) {
        pairs[2 * d] = static_cast<char16_t>(kZeroUnit + d / 10);
        pairs[2 * d + 1] = static_cast<char16_t>(kZeroUnit + d % 10);
    }
    return pairs;
}();

// Writes a whole number's text so that it ends just before `end`, the way
// it reads, without going through a byte string; the start of the text.
char16_t* whole_text(long long v, char16_t* end) {
    unsigned long long m =
        v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    char16_t* at = end;
    while (m >= 100) {
        unsigned pair = static_cast<unsigned>(m % 100);
        m /= 100;
        at -= 2;
        at[0] = kDigitPairs[2 * pair];
        at[1] = kDigitPairs[2 * pair + 1];
    }
    if (m >= 10) {
        at -= 2;
        at[0] = kDigitPairs[2 * m];
        at[1] = kDigitPairs[2 * m + 1];
    } else {
        *--at = static_cast<char16_t>(kZeroUnit + m);
    }
    if (v < 0) *--at = kMinusUnit;
    return at;
}

// Texts around a number up to this many units are put together on the
// stack and copied into the new body at once.
constexpr size_t kShortJoin = 40;

// head + the number's text + tail.
ValueRef joined(std::u16string_view head, const Number& n, std::u16string_view tail) {
    long long v = 0;
    if (!n.small_whole(v)) return pooled_text(head, encode_raw(n.to_string()), tail);
    if (head.size() + tail.size() <= kShortJoin) {
        char16_t room[kShortJoin + kWholeRoom];
        char16_t* end = room + kShortJoin + kWholeRoom;
        char16_t* start = end - tail.size();
        std::copy(tail.begin(), tail.end(), start);
        start = whole_text(v, start);
        start -= head.size();
        std::copy(head.begin(), head.end(), start);
        return pooled_text(std::u16string_view(start, static_cast<size_t>(end - start)));
    }
    char16_t digits[kWholeRoom];
    char16_t* start = whole_text(v, digits + kWholeRoom);
    return pooled_text(
        head, std::u16string_view(start, static_cast<size_t>(digits + kWholeRoom - start)), tail);
}

}  // namespace

void append_number_text(std::u16string& out, const Number& n) {
    long long v = 0;
    if (!n.small_whole(v)) {
        out.append(encode_raw(n.to_string()));
        return;
    }
    char16_t digits[kWholeRoom];
    char16_t* start = whole_text(v, digits + kWholeRoom);
    out.append(start, static_cast<size_t>(digits + kWholeRoom - start));
}

ValueRef joined_text(const Value& left, const Value& right) {
    const StringBody* s = std::get_if<StringBody>(&left);
    const StringBody* t = std::get_if<StringBody>(&right);
    if (s && t) return pooled_text(**s, **t);
    if (s) {
        if (const Number* b = std::get_if<Number>(&right)) return joined(**s, *b, {});
    } else if (t) {
        if (const Number* a = std::get_if<Number>(&left)) return joined({}, *a, **t);
    }
    return {};
}

ValueRef Evaluator::apply_binary(BinOp op, const std::string& op_text, const Value& left,
                                 const Value& right, const Span& span) {
    const Number* a = std::get_if<Number>(&left);
    const Number* b = std::get_if<Number>(&right);
    if (a && b) {
        if (ValueRef whole = whole_result(op, *a, *b)) return whole;
        switch (op) {
            case BinOp::Add:
                return number_value(Number::add(*a, *b));
            case BinOp::Sub:
                return number_value(Number::sub(*a, *b));
            case BinOp::Mul:
                return number_value(Number::mul(*a, *b));
            case BinOp::Div:
                if (b->sign() == 0) break;
                return number_value(Number::divide(*a, *b, static_cast<int>(division_digits)));
            case BinOp::Mod:
                if (b->sign() == 0) break;
                return number_value(Number::modulo(*a, *b));
            case BinOp::Eq:
                return bool_value(Number::compare(*a, *b) == 0);
            case BinOp::Ne:
                return bool_value(Number::compare(*a, *b) != 0);
            case BinOp::Other:
                break;
            default:
                return bool_value(ordered(op, Number::compare(*a, *b)));
        }
        if (op == BinOp::Div) {
            fail(span, "division by zero");
            return {};
        }
        if (op == BinOp::Mod) {
            fail(span, "modulo by zero");
            return {};
        }
    }
    if (op == BinOp::Eq || op == BinOp::Ne) {
        // Two texts, the common case after numbers, compare without the
        // general walk's work list.
        const StringBody* s = std::get_if<StringBody>(&left);
        const StringBody* t = std::get_if<StringBody>(&right);
        if (s && t && *s && *t) return bool_value((**s == **t) == (op == BinOp::Eq));
    }
    if (op == BinOp::Eq) return bool_value(value_equals(left, right));
    if (op == BinOp::Ne) return bool_value(!value_equals(left, right));

    if (op == BinOp::Add) {
        if (ValueRef text = joined_text(left, right)) return text;
    }
    const StringBody* s = std::get_if<StringBody>(&left);
    const StringBody* t = std::get_if<StringBody>(&right);
    if (s && t && is_ordering(op)) return bool_value(ordered(op, (*s)->compare(**t)));

    fail(span, op_text + " does not apply to " + to_string(left) + " and " + to_string(right));
    return {};
}

}  // namespace corvantis
