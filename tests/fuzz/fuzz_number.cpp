// Number::parse on arbitrary bytes, and the arithmetic on parsed pairs checked
// against identities and against the plain reference algorithms. The input is
// two literals separated by a newline; operands whose alignment would spell out
// more than kMaxSpread digits only go through parse and the round trip, since
// the exact sum of 1e999999999 and 1 is a billion digits long by right.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "number/number.h"
#include "tests/unit/number/reference.h"

using namespace corvantis;

namespace {

constexpr long long kMaxSpread = 4000;

[[noreturn]] void fault(const char* what, const Number& a, const Number& b) {
    std::fprintf(stderr, "%s fails for a = %s, b = %s\n", what, a.to_string().c_str(),
                 b.to_string().c_str());
    std::abort();
}

void check(bool ok, const char* what, const Number& a, const Number& b) {
    if (!ok) fault(what, a, b);
}

bool same(const Number& x, const Number& y) {
    return Number::compare(x, y) == 0;
}

// The digits an exact result spanning both operands may need.
long long spread(const Number& a, const Number& b) {
    std::string da, db;
    long long ea = 0, eb = 0;
    a.normalized(da, ea);
    b.normalized(db, eb);
    long long lo = std::min(ea, eb);
    long long hi =
        std::max(ea + static_cast<long long>(da.size()), eb + static_cast<long long>(db.size()));
    return hi - lo;
}

void round_trip(const Number& a) {
    std::string text = a.to_string();
    Number back;
    check(Number::parse(text, back), "parse(to_string(a))", a, a);
    // 500e2147483647 shows as 5e+2147483649, whose exponent is clamped when
    // read: only numbers whose shortest form has a 32-bit exponent come back.
    std::string digits;
    long long exp = 0;
    a.normalized(digits, exp);
    if (exp > std::numeric_limits<int32_t>::max()) return;
    check(same(back, a), "parse(to_string(a)) = a", a, back);
    check(back.to_string() == text, "to_string is stable", a, back);
}

void arithmetic(const Number& a, const Number& b) {
    check(Number::compare(a, b) == -Number::compare(b, a), "compare is antisymmetric", a, b);
    Number sum = Number::add(a, b);
    check(same(Number::sub(sum, b), a), "a + b - b = a", a, b);
    check(same(sum, Number::add(b, a)), "a + b = b + a", a, b);
    check(same(Number::sub(a, b), Number::sub(b, a).negated()), "a - b = -(b - a)", a, b);
    Number product = Number::mul(a, b);
    check(same(product, Number::mul(b, a)), "a * b = b * a", a, b);
    check(Number::mul(a.abs(), b.abs()).magnitude() == reference::mul(a.magnitude(), b.magnitude()),
          "fast and schoolbook products agree", a, b);
    if (b.sign() != 0) {
        BigInt q, r, rq, rr;
        BigInt::divmod(a.magnitude(), b.magnitude(), q, r);
        reference::divmod(a.magnitude(), b.magnitude(), rq, rr);
        check(q == rq && r == rr, "fast and long division agree", a, b);
        Number m = Number::modulo(a, b);
        check(Number::compare(m.abs(), b.abs()) < 0, "|a % b| < |b|", a, b);
        check(m.sign() == 0 || m.sign() == a.sign(), "a % b takes the sign of a", a, b);
        // Forty significant digits hold the whole part of any quotient of a
        // dividend of at most thirty digits.
        if (a.is_integer() && b.is_integer() && a.digit_count() <= 30) {
            Number quotient = Number::divide(a, b, 40);
            Number whole = quotient.sign() < 0 ? quotient.ceil() : quotient.floor();
            check(same(Number::add(Number::mul(whole, b), m), a), "a = trunc(a / b) * b + a % b", a,
                  b);
        }
    }
    Number f = a.floor(), c = a.ceil();
    check(Number::compare(f, a) <= 0 && Number::compare(a, c) <= 0, "floor <= a <= ceil", a, b);
    Number gap = Number::sub(c, f);
    check(gap.sign() == 0 || same(gap, Number(1)), "ceil - floor is 0 or 1", a, b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t cut = input.find('\n');
    std::string_view left = input.substr(0, cut);
    std::string_view right =
        cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    Number a, b;
    bool have_a = Number::parse(left, a);
    bool have_b = Number::parse(right, b);
    if (have_a) round_trip(a);
    if (have_b) round_trip(b);
    if (have_a && have_b && spread(a, b) <= kMaxSpread) arithmetic(a, b);
    return 0;
}
