// Uniform draws of big integers below a bound. The order in which words are
// drawn is part of the contract: a seeded source must replay the same results.

#include "number/number.h"

namespace corvantis {

namespace {

// Draws until a word is at least floor, so that the accepted words split
// evenly into groups of the wanted size.
uint32_t draw_at_least(Bits32& bits, uint32_t floor) {
    uint32_t w = bits.next();
    while (w < floor)
        w = bits.next();
    return w;
}

}  // namespace

BigInt BigInt::random_below(const BigInt& bound, Bits32& bits) {
    BigInt candidate;
    if (bound.is_zero()) return candidate;
    size_t n = bound.limbs.size();
    uint64_t top_span = uint64_t{bound.limbs.back()} + 1;
    // 2^32 - 4 * 10^9: the words at or above it are exactly four runs of 10^9.
    constexpr uint32_t kWordFloor = 294967296u;
    uint32_t top_floor = static_cast<uint32_t>((uint64_t{1} << 32) % top_span);
    candidate.limbs.resize(n);
    do {
        for (size_t i = 0; i + 1 < n; ++i) {
            candidate.limbs[i] = draw_at_least(bits, kWordFloor) % kBase;
        }
        candidate.limbs[n - 1] = static_cast<uint32_t>(draw_at_least(bits, top_floor) % top_span);
        // Still n words long, so the word-by-word order applies.
    } while (compare(candidate, bound) >= 0);
    candidate.trim();
    return candidate;
}

bool Number::random_below(const Number& bound, Bits32& bits, Number& out) {
    if (bound.sign() <= 0) return false;
    BigInt magnitude;
    if (!bound.integer_magnitude(magnitude, kMaxRandomDigits)) return false;
    out = make(1, BigInt::random_below(magnitude, bits), 0);
    return true;
}

}  // namespace corvantis
