#pragma once

// The binary operators as the evaluator works them out: decoded once from the
// operator's text, and the whole-number fast path that never leaves 64-bit
// arithmetic. Shared by the tree walker and the compiled capsule bodies.

#include <climits>
#include <string_view>

namespace corvantis {

enum class BinOp { Eq, Ne, Lt, Le, Gt, Ge, Add, Sub, Mul, Div, Mod, Other };

// +, - and *: the operators whose exact result a number variable can take
// in place (x = x + e and the like).
inline bool is_step(BinOp op) {
    return op == BinOp::Add || op == BinOp::Sub || op == BinOp::Mul;
}

inline BinOp bin_op_of(std::string_view op) {
    if (op.size() == 1) {
        switch (op[0]) {
            case '+':
                return BinOp::Add;
            case '-':
                return BinOp::Sub;
            case '*':
                return BinOp::Mul;
            case '/':
                return BinOp::Div;
            case '%':
                return BinOp::Mod;
            case '<':
                return BinOp::Lt;
            case '>':
                return BinOp::Gt;
            default:
                return BinOp::Other;
        }
    }
    if (op.size() == 2 && op[1] == '=') {
        switch (op[0]) {
            case '=':
                return BinOp::Eq;
            case '!':
                return BinOp::Ne;
            case '<':
                return BinOp::Le;
            case '>':
                return BinOp::Ge;
            default:
                return BinOp::Other;
        }
    }
    return BinOp::Other;
}

inline bool is_ordering(BinOp op) {
    return op == BinOp::Lt || op == BinOp::Le || op == BinOp::Gt || op == BinOp::Ge;
}

// Whether a comparison whose three-way outcome is `order` holds.
inline bool ordered(BinOp op, int order) {
    switch (op) {
        case BinOp::Eq:
            return order == 0;
        case BinOp::Ne:
            return order != 0;
        case BinOp::Lt:
            return order < 0;
        case BinOp::Le:
            return order <= 0;
        case BinOp::Gt:
            return order > 0;
        default:
            return order >= 0;
    }
}

// Whole numbers in 64 bits, the common case, computed without building a
// Number. The outcome is a number, a bool, or None: leave it to Number's exact
// arithmetic.
struct Whole {
    enum Kind { None, Integer, Truth } kind = None;
    long long integer = 0;
    bool truth = false;
};

[[gnu::always_inline]] inline Whole whole_fast(BinOp op, long long x, long long y) {
    Whole out;
    long long r = 0;
    switch (op) {
        case BinOp::Add:
            if (__builtin_add_overflow(x, y, &r) || r == LLONG_MIN) return out;
            break;
        case BinOp::Sub:
            if (__builtin_sub_overflow(x, y, &r) || r == LLONG_MIN) return out;
            break;
        case BinOp::Mul:
            if (__builtin_mul_overflow(x, y, &r) || r == LLONG_MIN) return out;
            break;
        case BinOp::Mod:
            // The remainder takes the dividend's sign, as C++'s does.
            if (y == 0) return out;
            r = x % y;
            break;
        case BinOp::Div:
            // Only a whole quotient; the rest is Number's, which rounds.
            if (y == 0 || x % y != 0) return out;
            r = x / y;
            break;
        case BinOp::Other:
            return out;
        // Comparisons, each decided by one test: a condition is most often one.
        case BinOp::Eq:
            return Whole{Whole::Truth, 0, x == y};
        case BinOp::Ne:
            return Whole{Whole::Truth, 0, x != y};
        case BinOp::Lt:
            return Whole{Whole::Truth, 0, x < y};
        case BinOp::Le:
            return Whole{Whole::Truth, 0, x <= y};
        case BinOp::Gt:
            return Whole{Whole::Truth, 0, x > y};
        case BinOp::Ge:
            return Whole{Whole::Truth, 0, x >= y};
    }
    out.kind = Whole::Integer;
    out.integer = r;
    return out;
}

}  // namespace corvantis
