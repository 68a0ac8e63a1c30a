// Products of word arrays: block schoolbook for short operands, Karatsuba in
// the middle, transforms for long ones, and a squaring path at every level
// (a square needs only the products a_i a_j with i <= j, about half).

#include <algorithm>
#include <vector>

#include "number/limbs_internal.h"

namespace corvantis::limbs {

namespace {

// Products of two words stay below 10^18, so eighteen of them on top of a
// cell still fit in 64 bits: rows are accumulated in blocks of that many
// before the carries are pushed through once per block.
constexpr size_t kRowsPerBlock = 18;
// Below this many words (of the shorter operand) the block schoolbook method
// beats splitting.
constexpr size_t kKaratsubaThreshold = 48;
constexpr size_t kSquareKaratsubaThreshold = 64;
// From this many words (of the shorter operand) on, the transform beats
// Karatsuba.
constexpr size_t kTransformThreshold = 256;
constexpr size_t kSquareTransformThreshold = 256;

// out[0, na + nb) = a * b.
void mul_basecase(const Word* a, size_t na, const Word* b, size_t nb, Word* out) {
    std::vector<uint64_t> acc(na + nb, 0);
    for (size_t i0 = 0; i0 < na; i0 += kRowsPerBlock) {
        size_t i1 = std::min(na, i0 + kRowsPerBlock);
        for (size_t i = i0; i < i1; ++i) {
            uint64_t ai = a[i];
            uint64_t* row = acc.data() + i;
            for (size_t j = 0; j < nb; ++j)
                row[j] += ai * b[j];
        }
        uint64_t carry = 0;
        for (size_t k = i0; k < i1 + nb; ++k) {
            uint64_t t = acc[k] + carry;
            acc[k] = t % kBase;
            carry = t / kBase;
        }
        // The cell above the block is still untouched; after the last block
        // the carry is zero because the product fits in na + nb words.
        if (i1 + nb < na + nb) acc[i1 + nb] = carry;
    }
    for (size_t k = 0; k < na + nb; ++k)
        out[k] = static_cast<Word>(acc[k]);
}

// out[0, 2n) = a^2: the products above the diagonal once, doubled, plus the
// squares of the words.
void sqr_basecase(const Word* a, size_t n, Word* out) {
    std::vector<uint64_t> acc(2 * n, 0);
    for (size_t i0 = 0; i0 < n; i0 += kRowsPerBlock) {
        size_t i1 = std::min(n, i0 + kRowsPerBlock);
        for (size_t i = i0; i < i1; ++i) {
            uint64_t ai = a[i];
            uint64_t* row = acc.data() + i;
            for (size_t j = i + 1; j < n; ++j)
                row[j] += ai * a[j];
        }
        // Row i fills cells 2i + 1 to i + n - 1; lower cells are final.
        uint64_t carry = 0;
        for (size_t k = 2 * i0 + 1; k + 1 < i1 + n; ++k) {
            uint64_t t = acc[k] + carry;
            acc[k] = t % kBase;
            carry = t / kBase;
        }
        acc[i1 + n - 1] = carry;
    }
    for (size_t k = 0; k < 2 * n; ++k)
        out[k] = static_cast<Word>(acc[k]);
    add_into(out, 2 * n, out, 2 * n);
    std::vector<Word> diagonal(2 * n);
    for (size_t i = 0; i < n; ++i) {
        uint64_t sq = uint64_t{a[i]} * a[i];
        diagonal[2 * i] = static_cast<Word>(sq % kBase);
        diagonal[2 * i + 1] = static_cast<Word>(sq / kBase);
    }
    add_into(out, 2 * n, diagonal.data(), 2 * n);
}

// Requires na >= nb > (na + 1) / 2. With a = a1 B^h + a0 and b = b1 B^h + b0,
// the middle term a0 b1 + a1 b0 is (a0 + a1)(b0 + b1) - a0 b0 - a1 b1. When a
// and b are one array every partial product is a square.
void karatsuba(const Word* a, size_t na, const Word* b, size_t nb, Word* out) {
    const bool square = a == b;
    size_t h = (na + 1) / 2;
    size_t na1 = na - h, nb1 = nb - h;
    multiply(a, h, b, h, out);
    multiply(a + h, na1, b + h, nb1, out + 2 * h);

    std::vector<Word> sa(a, a + h);
    sa.push_back(add_into(sa.data(), h, a + h, na1));
    std::vector<Word> mid(2 * h + 2);
    if (square) {
        multiply(sa.data(), h + 1, sa.data(), h + 1, mid.data());
    } else {
        std::vector<Word> sb(b, b + h);
        sb.push_back(add_into(sb.data(), h, b + h, nb1));
        multiply(sa.data(), h + 1, sb.data(), h + 1, mid.data());
    }
    sub_from(mid.data(), mid.size(), out, 2 * h);
    sub_from(mid.data(), mid.size(), out + 2 * h, na1 + nb1);
    size_t used = mid.size();
    while (used > 0 && mid[used - 1] == 0)
        --used;
    add_into(out + h, na + nb - h, mid.data(), used);
}

}  // namespace

Word add_into(Word* dst, size_t n, const Word* src, size_t m) {
    Word carry = 0;
    size_t i = 0;
    for (; i < m; ++i) {
        Word s = dst[i] + src[i] + carry;
        carry = s >= kBase;
        dst[i] = carry ? s - static_cast<Word>(kBase) : s;
    }
    for (; carry != 0 && i < n; ++i) {
        Word s = dst[i] + 1;
        carry = s >= kBase;
        dst[i] = carry ? 0 : s;
    }
    return carry;
}

Word sub_from(Word* dst, size_t n, const Word* src, size_t m) {
    Word borrow = 0;
    size_t i = 0;
    for (; i < m; ++i) {
        Word d = src[i] + borrow;
        borrow = dst[i] < d;
        dst[i] = borrow ? static_cast<Word>(dst[i] + kBase - d) : dst[i] - d;
    }
    for (; borrow != 0 && i < n; ++i) {
        borrow = dst[i] == 0;
        dst[i] = borrow ? static_cast<Word>(kBase - 1) : dst[i] - 1;
    }
    return borrow;
}

void multiply(const Word* a, size_t na, const Word* b, size_t nb, Word* out) {
    if (a == b && na == nb) {
        if (na < kSquareKaratsubaThreshold) {
            sqr_basecase(a, na, out);
        } else if (na < kSquareTransformThreshold) {
            karatsuba(a, na, a, na, out);
        } else {
            ntt_multiply(a, na, a, na, out);
        }
        return;
    }
    if (na < nb) {
        std::swap(a, b);
        std::swap(na, nb);
    }
    if (nb < kKaratsubaThreshold) {
        mul_basecase(a, na, b, nb, out);
        return;
    }
    if (nb >= kTransformThreshold) {
        ntt_multiply(a, na, b, nb, out);
        return;
    }
    if (nb > (na + 1) / 2) {
        karatsuba(a, na, b, nb, out);
        return;
    }
    // Far apart in length: cut the longer operand into pieces as long as the
    // shorter one so that every partial product is balanced.
    std::fill(out, out + na + nb, 0);
    std::vector<Word> part(2 * nb);
    for (size_t off = 0; off < na; off += nb) {
        size_t len = std::min(nb, na - off);
        multiply(a + off, len, b, nb, part.data());
        add_into(out + off, na + nb - off, part.data(), len + nb);
    }
}

}  // namespace corvantis::limbs
