#pragma once

// Word-array kernels shared by the BigInt files: multiplication (schoolbook,
// Karatsuba, number-theoretic transform) and the helpers that division builds
// on. Arrays are base-10^9 words, least significant first, not trimmed.

#include <cstddef>
#include <cstdint>

namespace corvantis::limbs {

using Word = uint32_t;
constexpr uint64_t kBase = 1000000000u;

// (hi 2^64 + lo) / d and its remainder, for hi < d so that the quotient fits
// 64 bits: one hardware division where there is one.
inline uint64_t divide_wide(uint64_t hi, uint64_t lo, uint64_t d, uint64_t& rest) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    uint64_t q;
    __asm__("divq %4" : "=a"(q), "=d"(rest) : "a"(lo), "d"(hi), "rm"(d));
    return q;
#else
    unsigned __int128 n = (static_cast<unsigned __int128>(hi) << 64) | lo;
    rest = static_cast<uint64_t>(n % d);
    return static_cast<uint64_t>(n / d);
#endif
}

// dst[0, n) += src[0, m) with m <= n; returns the carry out of dst[n - 1].
Word add_into(Word* dst, size_t n, const Word* src, size_t m);
// dst[0, n) -= src[0, m) with m <= n; returns the borrow out of dst[n - 1].
Word sub_from(Word* dst, size_t n, const Word* src, size_t m);

// out[0, na + nb) = a * b; out must not overlap an operand. a and b may be the
// same array, which takes the faster squaring path.
void multiply(const Word* a, size_t na, const Word* b, size_t nb, Word* out);

// The transform product, for operands far above the Karatsuba range; a == b
// (same array and length) transforms the operand once.
void ntt_multiply(const Word* a, size_t na, const Word* b, size_t nb, Word* out);

}  // namespace corvantis::limbs
