// Literal text to Number and Number to display text.

#include <algorithm>

#include "number/number.h"

namespace corvantis {

namespace {

// Turns literal text into a Number and a Number into plain or scientific text. parse() gathers the
// digits on both sides of the point into one integer coefficient and lets the exponent absorb the
// point, so no digit is rounded away; to_string() goes back from normalized() digits and works out
// where the point falls.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool Number::parse(std::string_view text, Number& out) {
    size_t i = 0, n = text.size();
    int sign = 1;
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        sign = text[i] == '-' ? -1 : 1;
        ++i;
    }
    std::string coefficient;
    size_t int_start = i;
    while (i < n && is_digit(text[i]))
        ++i;
    coefficient.assign(text.substr(int_start, i - int_start));
    long long fraction_digits = 0;
    if (i < n && text[i] == '.') {
        ++i;
        size_t frac_start = i;
        while (i < n && is_digit(text[i]))
            ++i;
        fraction_digits = static_cast<long long>(i - frac_start);
        coefficient.append(text.substr(frac_start, i - frac_start));
    }
    // Either side of the point may be empty, but not both: "5." and ".5" pass, a lone point or
    // sign fails.
    if (coefficient.empty()) return false;
    long long exp = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < n && (text[i] == '-' || text[i] == '+')) {
            negative = text[i] == '-';
            ++i;
        }
        // Saturated far beyond 32 bits, so that the digits after the point are
        // taken off before make() clamps: 1.5e2147483648 is 15e2147483647.
        size_t exp_start = i;
        for (; i < n && is_digit(text[i]); ++i) {
            exp = std::min<long long>(exp * 10 + (text[i] - '0'), 1LL << 53);
        }
        if (i == exp_start) return false;
        if (negative) exp = -exp;
    }
    // Leftover characters, spaces included, refuse the whole text and leave out untouched.
    if (i != n) return false;
    // 12.50e1 arrives as 1250 with exponent 1 - 2 = -1.
    out = make(sign, BigInt::from_digits(coefficient), exp - fraction_digits);
    return true;
}

std::string Number::to_string() const {
    if (!big_sign && exponent == 0) return std::to_string(small);
    std::string digits;
    long long e = 0;
    normalized(digits, e);
    if (digits == "0") return "0";
    std::string s;
    // Room for the sign, "0." and up to five zeros, twenty trailing zeros, or an exponent.
    s.reserve(digits.size() + 32);
    if (sign() < 0) s.push_back('-');
    long long len = static_cast<long long>(digits.size());
    // Where the point falls, counted from the first digit: 125 with e -2 gives 1, so 1.25; 5 with
    // e -2 gives -1, so 0.05.
    long long point = len + e;
    // 0.000001 has point -5 and is written out, while one more zero gives 1e-7; 1e20 is written
    // out in full, and ten times that gives 1e+21.
    if (point < -5 || (point > 0 && e > 20)) {
        s.push_back(digits[0]);
        if (len > 1) {
            s.push_back('.');
            s.append(digits, 1);
        }
        s.push_back('e');
        s.push_back(point > 0 ? '+' : '-');
        // One digit stands before the point, so the exponent shown is point - 1, without its sign,
        // which is already written.
        s.append(std::to_string(point - 1 < 0 ? 1 - point : point - 1));
    } else if (point <= 0) {
        s.append("0.");
        s.append(static_cast<size_t>(-point), '0');
        s.append(digits);
    } else if (point >= len) {
        s.append(digits);
        s.append(static_cast<size_t>(e), '0');
    } else {
        s.append(digits, 0, static_cast<size_t>(point));
        s.push_back('.');
        s.append(digits, static_cast<size_t>(point));
    }
    return s;
}

}  // namespace corvantis
