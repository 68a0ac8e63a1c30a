/*
 * Multiplies through a scratch row of na + nb cells that is trimmed into a BigInt at the end, and
 * divides by walking the dividend's decimal digits. Neither keeps state. A zero divisor is not an
 * error: divmod then leaves q zero and r equal to a.
 */
#pragma once

// The plain algorithms that the fast BigInt multiplication and division must
// agree with: schoolbook multiplication and decimal long division by repeated
// subtraction. Test and benchmark use only.

#include <string>
#include <vector>

#include "number/bigint.h"

namespace corvantis::reference {

inline BigInt mul(const BigInt& a, const BigInt& b) {
    BigInt r;
    if (a.is_zero() || b.is_zero()) return r;
    const uint64_t base = BigInt::kBase;
    size_t na = a.limbs.size(), nb = b.limbs.size();
    std::vector<uint64_t> cell(na + nb, 0);
    for (size_t i = 0; i < na; ++i) {
        uint64_t carry = 0;
        for (size_t j = 0; j < nb; ++j) {
            // With limbs below base, t is at most base * base - 1, so the carry also stays below
            // base.
            uint64_t t = carry + cell[i + j] + uint64_t{a.limbs[i]} * b.limbs[j];
            cell[i + j] = t % base;
            carry = t / base;
        }
        for (size_t k = i + nb; carry != 0; ++k) {
            uint64_t t = cell[k] + carry;
            cell[k] = t % base;
            carry = t / base;
        }
    }
    r.limbs.assign(cell.begin(), cell.end());
    r.trim();
    return r;
}

inline void divmod(const BigInt& a, const BigInt& b, BigInt& q, BigInt& r) {
    q = BigInt{};
    r = BigInt{};
    if (b.is_zero() || BigInt::compare(a, b) < 0) {
        r = a;
        return;
    }
    std::string digits = a.to_digits();
    std::string quotient;
    BigInt rem;
    for (char c : digits) {
        rem = BigInt::add(BigInt::mul_small(rem, 10),
                          BigInt::from_u64(static_cast<uint64_t>(c - '0')));
        int count = 0;
        // rem is below b before each digit is appended, so at most 9 subtractions follow and count
        // fits one digit: 157 by 12 gives 0, 1, 3 with 1 left.
        while (BigInt::compare(rem, b) >= 0) {
            rem = BigInt::sub(rem, b);
            ++count;
        }
        quotient.push_back(static_cast<char>('0' + count));
    }
    q = BigInt::from_digits(quotient);
    r = rem;
}

}  // namespace corvantis::reference
