// Division of magnitudes: by one word through a multiply-and-shift divider,
// by short divisors with Knuth's long division, and by long ones through a
// Newton reciprocal that turns each block of quotient words into two
// products. Every path ends with the remainder checked against the divisor,
// so each gives exactly floor(a / b) and a - b floor(a / b).

#include <algorithm>
#include <vector>

#include "number/bigint.h"
#include "number/limbs_internal.h"

namespace corvantis {

namespace {

using limbs::add_into;
using limbs::kBase;
using limbs::Word;

// Reciprocals of divisors up to this many words come from long division.
constexpr size_t kReciprocalBase = 24;
// Divisors and quotients both at least this long go through the reciprocal.
constexpr size_t kNewtonThreshold = 40;
// Shorter divisors too when the quotient is this many times as long: one
// reciprocal then serves many blocks, while long division pays a serial
// multiply-and-carry chain for every quotient word.
constexpr size_t kNewtonMinDivisor = 8;
constexpr size_t kLongQuotientFactor = 4;

// Divides by a fixed word through a multiply and two shifts (Granlund and
// Montgomery's method for any divisor); a short division otherwise waits on
// the hardware divide for every word.
struct WordDivider {
    uint64_t magic;
    int shift1, shift2;

    explicit WordDivider(uint64_t d) {
        int log = d <= 1 ? 0 : 64 - __builtin_clzll(d - 1);  // ceil(log2 d)
        unsigned __int128 scaled = static_cast<unsigned __int128>((uint64_t{1} << log) - d) << 64;
        magic = static_cast<uint64_t>(scaled / d) + 1;
        shift1 = log > 0 ? 1 : 0;
        shift2 = log > 0 ? log - 1 : 0;
    }

    uint64_t quotient(uint64_t x) const {
        uint64_t t = static_cast<uint64_t>((static_cast<unsigned __int128>(magic) * x) >> 64);
        return (t + ((x - t) >> shift1)) >> shift2;
    }
};

// words[0, n) /= d in place (d below 2^32); returns the remainder.
uint64_t divide_by_word(uint32_t* words, size_t n, uint64_t d) {
    WordDivider divider(d);
    uint64_t rest = 0;
    for (size_t i = n; i-- > 0;) {
        uint64_t cur = rest * kBase + words[i];
        uint64_t q = divider.quotient(cur);
        words[i] = static_cast<uint32_t>(q);
        rest = cur - q * d;
    }
    return rest;
}

// Long division by a divisor of two or more words, Knuth's algorithm D in base
// 10^9 without scaling the operands: each quotient word is estimated from the
// top three words of the running remainder and the top two of the divisor.
// With the divisor's top word at least 1, that estimate is the quotient word
// or one more, so at most one add-back follows; scaling the operands to make
// a one-word estimate as good would cost three more passes over them, which
// is most of the work when the quotient is a word or two long.
void divide_long(const BigInt& a, const BigInt& b, BigInt& q, BigInt& r) {
    size_t n = b.limbs.size(), m = a.limbs.size() - n;
    std::vector<Word> u(a.limbs.size() + 1, 0);
    std::copy(a.limbs.begin(), a.limbs.end(), u.begin());
    const Word* v = b.limbs.data();
    const uint64_t top = uint64_t{v[n - 1]} * kBase + v[n - 2];
    const int64_t base = static_cast<int64_t>(kBase);

    q.limbs.assign(m + 1, 0);
    for (size_t j = m + 1; j-- > 0;) {
        Word* w = u.data() + j;
        // The window w[0, n] is below b B, so its quotient by b is below B.
        unsigned __int128 head =
            static_cast<unsigned __int128>(uint64_t{w[n]} * kBase + w[n - 1]) * kBase + w[n - 2];
        uint64_t unused = 0;
        uint64_t qhat = limbs::divide_wide(static_cast<uint64_t>(head >> 64),
                                           static_cast<uint64_t>(head), top, unused);
        qhat = std::min<uint64_t>(qhat, kBase - 1);
        if (qhat == 0) continue;
        // w -= qhat b. Each product splits into hi B + lo on its own; only the
        // borrow (0, 1 or 2) runs from word to word, so the multiplications
        // of later words overlap the subtractions of earlier ones.
        int64_t borrow = 0, hi_before = 0;
        for (size_t i = 0; i < n; ++i) {
            uint64_t p = qhat * v[i];
            uint64_t hi = p / kBase;
            int64_t lo = static_cast<int64_t>(p - hi * kBase);
            int64_t t = int64_t{w[i]} - lo - hi_before - borrow;
            borrow = int64_t{t < 0} + int64_t{t < -base};
            w[i] = static_cast<Word>(t + borrow * base);
            hi_before = static_cast<int64_t>(hi);
        }
        if (int64_t{w[n]} - hi_before - borrow < 0) {
            // The estimate was one too large: add the divisor back once.
            --qhat;
            add_into(w, n, v, n);
        }
        w[n] = 0;
        q.limbs[j] = static_cast<Word>(qhat);
    }
    q.trim();
    u.resize(n);
    r.limbs = std::move(u);
    r.trim();
}

// floor(x / B^k), B = 10^9.
BigInt high_words(const BigInt& x, size_t k) {
    BigInt r;
    if (x.limbs.size() > k)
        r.limbs.assign(x.limbs.begin() + static_cast<std::ptrdiff_t>(k), x.limbs.end());
    return r;
}

// x * B^k.
BigInt shifted_up(const BigInt& x, size_t k) {
    BigInt r;
    if (x.is_zero()) return r;
    r.limbs.reserve(x.limbs.size() + k);
    r.limbs.assign(k, 0);
    r.limbs.insert(r.limbs.end(), x.limbs.begin(), x.limbs.end());
    return r;
}

const BigInt& one() {
    static const BigInt value = BigInt::from_u64(1);
    return value;
}

// For a of n words with top word at least B / 2: x with a x < B^2n <= a (x + 2),
// by Newton's iteration from the reciprocal of the top half (Brent and
// Zimmermann's ApproximateReciprocal). Each level costs a product of n by n/2
// words and one of n/2 by n/2 words.
BigInt reciprocal(const BigInt& a) {
    size_t n = a.limbs.size();
    if (n <= kReciprocalBase) {
        BigInt all_nines, q, r;
        all_nines.limbs.assign(2 * n, static_cast<Word>(kBase - 1));
        divide_long(all_nines, a, q, r);
        return q;
    }
    size_t l = (n - 1) / 2, h = n - l;
    BigInt xh = reciprocal(high_words(a, l));
    BigInt t = BigInt::mul(a, xh);
    BigInt limit = shifted_up(one(), n + h);
    while (BigInt::compare(t, limit) >= 0) {
        xh = BigInt::sub(xh, one());
        t = BigInt::sub(t, a);
    }
    t = BigInt::sub(limit, t);
    BigInt u = BigInt::mul(high_words(t, l), xh);
    return BigInt::add(shifted_up(xh, l), high_words(u, 2 * h - l));
}

// Moves q (with p = q b) to the exact quotient of x by b and returns the
// remainder. The estimate is within a few units, so the loops are short.
BigInt settle(const BigInt& x, const BigInt& b, BigInt& q, BigInt p) {
    while (BigInt::compare(p, x) > 0) {
        q = BigInt::sub(q, one());
        p = BigInt::sub(p, b);
    }
    BigInt r = BigInt::sub(x, p);
    while (BigInt::compare(r, b) >= 0) {
        q = BigInt::add(q, one());
        r = BigInt::sub(r, b);
    }
    return r;
}

// Quotient and remainder of x by b for x < b B^n, n the words of b, from the
// reciprocal inv of b: the estimate from the top n words of x falls short of
// the quotient by at most four.
void divide_block(const BigInt& x, const BigInt& b, const BigInt& inv, BigInt& q, BigInt& r) {
    size_t n = b.limbs.size();
    q = high_words(BigInt::mul(high_words(x, n), inv), n);
    r = settle(x, b, q, BigInt::mul(q, b));
}

// Divides block by block, n = words of the divisor at a time, with one
// reciprocal for all blocks.
void divide_newton(const BigInt& a, const BigInt& b, BigInt& q, BigInt& r) {
    // Scaled so that the divisor's top word is at least B / 2, as the
    // reciprocal needs; the quotient is unchanged and the remainder scaled.
    Word scale = static_cast<Word>(kBase / (uint64_t{b.limbs.back()} + 1));
    BigInt v = scale == 1 ? b : BigInt::mul_small(b, scale);
    BigInt u = scale == 1 ? a : BigInt::mul_small(a, scale);
    size_t n = v.limbs.size(), m = u.limbs.size();
    BigInt inv = reciprocal(v);
    // The first block takes as many top words as stay below v B^n (at most
    // 2n - 1); every later one brings n more words down.
    size_t blocks = m < 2 * n ? 0 : (m - 2 * n + 1 + n - 1) / n;
    std::vector<Word> quotient(m + 1, 0);
    BigInt rem;
    for (size_t c = blocks + 1; c-- > 0;) {
        size_t lo = c * n, hi = c == blocks ? m : lo + n;
        BigInt x;
        x.limbs.assign(u.limbs.begin() + static_cast<std::ptrdiff_t>(lo),
                       u.limbs.begin() + static_cast<std::ptrdiff_t>(hi));
        if (!rem.is_zero()) {
            x.limbs.resize(hi - lo, 0);
            x.limbs.insert(x.limbs.end(), rem.limbs.begin(), rem.limbs.end());
        }
        x.trim();
        BigInt qc;
        divide_block(x, v, inv, qc, rem);
        std::copy(qc.limbs.begin(), qc.limbs.end(),
                  quotient.begin() + static_cast<std::ptrdiff_t>(lo));
    }
    q.limbs = std::move(quotient);
    q.trim();
    r = std::move(rem);
    if (scale != 1) {
        divide_by_word(r.limbs.data(), r.limbs.size(), scale);
        r.trim();
    }
}

// a >= b, b of two or more words.
void divide_words(const BigInt& a, const BigInt& b, BigInt& q, BigInt& r) {
    size_t n = b.limbs.size(), qlen = a.limbs.size() - n + 1;
    bool many_blocks =
        n >= kNewtonMinDivisor && qlen >= kLongQuotientFactor * n && qlen >= kNewtonThreshold;
    if (!many_blocks && (n < kNewtonThreshold || qlen < kNewtonThreshold / 8)) {
        divide_long(a, b, q, r);
        return;
    }
    if (n > qlen + 2) {
        // A short quotient depends only on the top words: with both operands
        // cut to qlen + 2 words of divisor, the quotient is off by at most one
        // either way.
        size_t cut = n - (qlen + 2);
        divide_words(high_words(a, cut), high_words(b, cut), q, r);
        r = settle(a, b, q, BigInt::mul(q, b));
        return;
    }
    if (qlen < kNewtonThreshold) {
        divide_long(a, b, q, r);
        return;
    }
    divide_newton(a, b, q, r);
}

}  // namespace

void BigInt::divmod(const BigInt& a, const BigInt& b, BigInt& q, BigInt& r) {
    // Results are built aside so that q or r may alias an operand.
    BigInt quotient, remainder;
    if (b.limbs.empty() || compare(a, b) < 0) {
        remainder = a;
    } else if (b.limbs.size() == 1) {
        quotient.limbs = a.limbs;
        uint64_t rest = divide_by_word(quotient.limbs.data(), quotient.limbs.size(), b.limbs[0]);
        quotient.trim();
        remainder = from_u64(rest);
    } else {
        divide_words(a, b, quotient, remainder);
    }
    q = std::move(quotient);
    r = std::move(remainder);
}

}  // namespace corvantis
