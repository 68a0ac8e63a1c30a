// Base-10^9 magnitudes: conversion, comparison and the linear-time operations.

#include <algorithm>

#include "number/bigint.h"

namespace corvantis {

namespace {

constexpr uint64_t kBase = BigInt::kBase;

int decimal_width(uint32_t w) {
    int n = 1;
    while (w >= 10) {
        w /= 10;
        ++n;
    }
    return n;
}

}  // namespace

void BigInt::trim() {
    while (!limbs.empty() && limbs.back() == 0)
        limbs.pop_back();
}

BigInt BigInt::from_u64(uint64_t n) {
    BigInt r;
    while (n != 0) {
        r.limbs.push_back(static_cast<uint32_t>(n % kBase));
        n /= kBase;
    }
    return r;
}

BigInt BigInt::from_digits(const char* text, size_t len) {
    size_t start = 0;
    while (start < len && text[start] == '0')
        ++start;
    BigInt r;
    if (start == len) return r;
    r.limbs.reserve((len - start + kBaseDigits - 1) / kBaseDigits);
    size_t end = len;
    while (end > start) {
        size_t begin = end >= start + kBaseDigits ? end - kBaseDigits : start;
        uint32_t w = 0;
        for (size_t i = begin; i < end; ++i)
            w = w * 10 + static_cast<uint32_t>(text[i] - '0');
        r.limbs.push_back(w);
        end = begin;
    }
    r.trim();
    return r;
}

size_t BigInt::digit_count() const {
    if (limbs.empty()) return 1;
    return kBaseDigits * (limbs.size() - 1) + decimal_width(limbs.back());
}

std::string BigInt::to_digits() const {
    if (limbs.empty()) return "0";
    std::string s(digit_count(), '0');
    // Fill from the right: every lower word is exactly nine digits.
    size_t pos = s.size();
    for (size_t i = 0; i + 1 < limbs.size(); ++i) {
        uint32_t w = limbs[i];
        for (int d = 0; d < kBaseDigits; ++d) {
            s[--pos] = static_cast<char>('0' + w % 10);
            w /= 10;
        }
    }
    uint32_t w = limbs.back();
    while (pos > 0) {
        s[--pos] = static_cast<char>('0' + w % 10);
        w /= 10;
    }
    return s;
}

bool BigInt::fits_ll() const {
    if (limbs.size() > 3) return false;
    uint64_t acc = 0;
    for (size_t i = limbs.size(); i-- > 0;) {
        if (acc > (UINT64_MAX - limbs[i]) / kBase) return false;
        acc = acc * kBase + limbs[i];
    }
    return acc <= static_cast<uint64_t>(INT64_MAX);
}

long long BigInt::to_ll() const {
    uint64_t acc = 0;
    for (size_t i = limbs.size(); i-- > 0;)
        acc = acc * kBase + limbs[i];
    return static_cast<long long>(acc);
}

int BigInt::compare(const BigInt& a, const BigInt& b) {
    if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size() ? -1 : 1;
    for (size_t i = a.limbs.size(); i-- > 0;) {
        if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
    }
    return 0;
}

BigInt BigInt::add(const BigInt& a, const BigInt& b) {
    const BigInt& longer = a.limbs.size() >= b.limbs.size() ? a : b;
    const BigInt& shorter = a.limbs.size() >= b.limbs.size() ? b : a;
    BigInt r;
    r.limbs.resize(longer.limbs.size() + 1);
    uint32_t carry = 0;
    for (size_t i = 0; i < longer.limbs.size(); ++i) {
        uint32_t s = longer.limbs[i] + carry + (i < shorter.limbs.size() ? shorter.limbs[i] : 0);
        carry = s >= kBase;
        r.limbs[i] = carry ? s - static_cast<uint32_t>(kBase) : s;
    }
    r.limbs.back() = carry;
    r.trim();
    return r;
}

BigInt BigInt::sub(const BigInt& a, const BigInt& b) {
    BigInt r;
    r.limbs.resize(a.limbs.size());
    uint32_t borrow = 0;
    for (size_t i = 0; i < a.limbs.size(); ++i) {
        uint32_t d = (i < b.limbs.size() ? b.limbs[i] : 0) + borrow;
        if (a.limbs[i] >= d) {
            r.limbs[i] = a.limbs[i] - d;
            borrow = 0;
        } else {
            r.limbs[i] = static_cast<uint32_t>(a.limbs[i] + kBase - d);
            borrow = 1;
        }
    }
    r.trim();
    return r;
}

BigInt BigInt::mul_small(const BigInt& a, uint32_t m) {
    BigInt r;
    if (m == 0 || a.limbs.empty()) return r;
    r.limbs.reserve(a.limbs.size() + 2);
    uint64_t carry = 0;
    for (uint32_t w : a.limbs) {
        uint64_t t = static_cast<uint64_t>(w) * m + carry;
        r.limbs.push_back(static_cast<uint32_t>(t % kBase));
        carry = t / kBase;
    }
    while (carry != 0) {
        r.limbs.push_back(static_cast<uint32_t>(carry % kBase));
        carry /= kBase;
    }
    r.trim();
    return r;
}

BigInt BigInt::mul_pow10(const BigInt& a, uint32_t k) {
    if (a.limbs.empty()) return BigInt{};
    static constexpr uint32_t kSmallPow[kBaseDigits] = {1,      10,      100,      1000,     10000,
                                                        100000, 1000000, 10000000, 100000000};
    BigInt shifted;
    size_t words = k / kBaseDigits;
    shifted.limbs.reserve(a.limbs.size() + words + 1);
    shifted.limbs.assign(words, 0);
    shifted.limbs.insert(shifted.limbs.end(), a.limbs.begin(), a.limbs.end());
    uint32_t rest = k % kBaseDigits;
    if (rest == 0) return shifted;
    return mul_small(shifted, kSmallPow[rest]);
}

}  // namespace corvantis
