// Multiplication of long word arrays by number-theoretic transforms.
//
// Pairs of base-10^9 words are packed into one coefficient below 10^18, so a
// product of N coefficients has convolution terms below N * 10^36. That is
// computed exactly modulo three primes just under 2^62 (their product exceeds
// 2^185, enough for N up to 2^64) and rebuilt by the Chinese remainder theorem,
// then the terms are carried in base 10^18 and split back into words. Every
// step is exact integer arithmetic, so the result is the product itself.
//
// The pointwise products and the recombination work in Montgomery form with
// R = 2^64; the transforms multiply by roots of unity through precomputed
// quotients instead. The primes are c * 2^40 + 1, so roots of unity exist for
// every power-of-two length the memory can hold.

#include <algorithm>
#include <memory>

#include "number/limbs_internal.h"

namespace corvantis::limbs {

namespace {

using u128 = unsigned __int128;

constexpr uint64_t kPackBase = kBase * kBase;  // 10^18

struct Field {
    uint64_t p;      // the prime, below 2^62
    uint64_t p_inv;  // p * p_inv = 1 modulo 2^64
    uint64_t r2;     // R^2 modulo p
    uint64_t one;    // R modulo p: 1 in Montgomery form
    uint64_t generator;

    constexpr Field(uint64_t prime, uint64_t gen)
        : p(prime), p_inv(prime), r2(0), one(0), generator(gen) {
        // Newton's iteration doubles the correct low bits each step (3 to start).
        for (int i = 0; i < 5; ++i)
            p_inv *= 2 - prime * p_inv;
        one = (0 - prime) % prime;
        r2 = static_cast<uint64_t>(static_cast<u128>(one) * one % prime);
    }

    // a * b / R modulo p, fully reduced; needs a * b < p * 2^64 (a < 4p, b < p).
    uint64_t mul(uint64_t a, uint64_t b) const {
        u128 t = static_cast<u128>(a) * b;
        uint64_t q = static_cast<uint64_t>(t) * p_inv;
        uint64_t hi = static_cast<uint64_t>(t >> 64);
        uint64_t sub = static_cast<uint64_t>((static_cast<u128>(q) * p) >> 64);
        // A mask rather than a branch: the borrow is as likely as not.
        return hi - sub + (p & (0 - static_cast<uint64_t>(hi < sub)));
    }
    uint64_t to_form(uint64_t a) const { return mul(a, r2); }
    uint64_t add(uint64_t a, uint64_t b) const {
        uint64_t s = a + b;
        return std::min(s, s - p);
    }
    uint64_t sub(uint64_t a, uint64_t b) const {
        uint64_t d = a - b + p;
        return std::min(d, d - p);
    }
    // base^e with base in Montgomery form; the result is in Montgomery form.
    uint64_t pow(uint64_t base, uint64_t e) const {
        uint64_t r = one;
        for (; e != 0; e >>= 1) {
            if (e & 1) r = mul(r, base);
            base = mul(base, base);
        }
        return r;
    }
};

constexpr Field FIELDS[3] = {
    Field(4611615649683210241ULL, 11),  // 4194240 * 2^40 + 1
    Field(4611613450659954689ULL, 3),   // 4194238 * 2^40 + 1
    Field(4611549678985543681ULL, 19),  // 4194180 * 2^40 + 1
};

// A root of unity w (plain, below p) with floor(w 2^64 / p), which turns the
// product by w into one high and two low multiplications (Shoup's method).
struct Root {
    uint64_t w, quotient;
};

// 192-bit by 64-bit division step: (hi * 2^64 + lo) / d with hi < d.
inline uint64_t div_step(uint64_t hi, uint64_t lo, uint64_t d, uint64_t& rem) {
#if defined(__x86_64__)
    uint64_t q, r;
    __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d));
    rem = r;
    return q;
#else
    u128 num = (static_cast<u128>(hi) << 64) | lo;
    rem = static_cast<uint64_t>(num % d);
    return static_cast<uint64_t>(num / d);
#endif
}

// a w modulo p, not fully reduced: the result lies in [0, 2p) for any a.
inline uint64_t mul_root(uint64_t a, Root r, uint64_t p) {
    uint64_t q = static_cast<uint64_t>((static_cast<u128>(a) * r.quotient) >> 64);
    return a * r.w - q * p;
}

// Twiddle factors for every level of a transform of length n: roots[m + j] =
// w_2m^j for each half-length m (a power of two below n) and j < m, where
// w_2m is a primitive 2m-th root of unity. The same table serves the inverse,
// since w_2m^-j = -w_2m^(m-j).
std::unique_ptr<Root[]> twiddles(const Field& f, size_t n) {
    std::unique_ptr<Root[]> roots(new Root[n]);
    if (n < 2) return roots;
    size_t half = n / 2;
    uint64_t w = f.pow(f.to_form(f.generator), (f.p - 1) / n);
    uint64_t x = f.one;
    for (size_t j = 0; j < half; ++j) {
        uint64_t plain = f.mul(x, 1), rem = 0;
        roots[half + j] = Root{plain, div_step(plain, 0, f.p, rem)};
        x = f.mul(x, w);
    }
    for (size_t m = half / 2; m >= 1; m /= 2) {
        for (size_t j = 0; j < m; ++j)
            roots[m + j] = roots[2 * m + 2 * j];
    }
    return roots;
}

// Blocks up to this length are transformed level by level; longer ones split
// after their top level so that the lower levels run inside the cache.
constexpr size_t kInCacheLength = size_t{1} << 12;

// Values between the levels of both transforms are kept in [0, 2p) rather
// than reduced below p (Harvey's lazy butterflies): 4p is below 2^64.

// v in [0, 4p) to [0, 2p). Written as a minimum so that it compiles to a
// conditional move: a branch on random residues is mispredicted half the time.
inline uint64_t below_two_p(uint64_t v, uint64_t two_p) {
    return std::min(v, v - two_p);
}

// Decimation in frequency: natural order in, bit-reversed order out.
void forward_levels(const Field& f, const Root* roots, uint64_t* x, size_t n, size_t low_m) {
    const uint64_t p = f.p, two_p = 2 * f.p;
    for (size_t m = n / 2; m >= low_m; m /= 2) {
        const Root* w = roots + m;
        for (size_t s = 0; s < n; s += 2 * m) {
            uint64_t* lo = x + s;
            uint64_t* hi = x + s + m;
            for (size_t j = 0; j < m; ++j) {
                uint64_t a = lo[j], b = hi[j];
                lo[j] = below_two_p(a + b, two_p);
                hi[j] = mul_root(a - b + two_p, w[j], p);
            }
        }
        if (m == 1) break;
    }
}

void forward(const Field& f, const Root* roots, uint64_t* x, size_t n) {
    if (n <= kInCacheLength) {
        forward_levels(f, roots, x, n, 1);
        return;
    }
    forward_levels(f, roots, x, n, n / 2);
    forward(f, roots, x, n / 2);
    forward(f, roots, x + n / 2, n / 2);
}

// Decimation in time with the inverse roots: bit-reversed order in, natural
// order out, every value multiplied by n.
void inverse_levels(const Field& f, const Root* roots, uint64_t* x, size_t n, size_t low_m,
                    size_t high_m) {
    const uint64_t p = f.p, two_p = 2 * f.p;
    for (size_t m = low_m; m <= high_m; m *= 2) {
        const Root* w = roots + m;
        for (size_t s = 0; s < n; s += 2 * m) {
            uint64_t* lo = x + s;
            uint64_t* hi = x + s + m;
            uint64_t a = lo[0], b = hi[0];
            lo[0] = below_two_p(a + b, two_p);
            hi[0] = below_two_p(a - b + two_p, two_p);
            for (size_t j = 1; j < m; ++j) {
                // t = -b * w_2m^-j
                uint64_t t = mul_root(hi[j], w[m - j], p);
                a = lo[j];
                lo[j] = below_two_p(a - t + two_p, two_p);
                hi[j] = below_two_p(a + t, two_p);
            }
        }
    }
}

void inverse(const Field& f, const Root* roots, uint64_t* x, size_t n) {
    if (n <= kInCacheLength) {
        inverse_levels(f, roots, x, n, 1, n / 2);
        return;
    }
    inverse(f, roots, x, n / 2);
    inverse(f, roots, x + n / 2, n / 2);
    inverse_levels(f, roots, x, n, n / 2, n / 2);
}

// x[0, n) = the words of a packed two per coefficient, zero-padded.
void pack(const Word* a, size_t na, uint64_t* x, size_t n) {
    size_t pairs = na / 2;
    for (size_t i = 0; i < pairs; ++i)
        x[i] = a[2 * i] + uint64_t{a[2 * i + 1]} * kBase;
    size_t used = pairs;
    if (na % 2 != 0) x[used++] = a[na - 1];
    std::fill(x + used, x + n, 0);
}

// The residues of every term modulo the three primes (each still scaled by
// n / R from the transform and the pointwise product) become the terms
// themselves, carried in base 10^18 and written as words into out[0, words).
void recombine(uint64_t* const residues[3], size_t n, Word* out, size_t words) {
    const Field &f0 = FIELDS[0], &f1 = FIELDS[1], &f2 = FIELDS[2];
    uint64_t scale[3];
    for (int i = 0; i < 3; ++i) {
        const Field& f = FIELDS[i];
        // n^-1 * R^2, so that one Montgomery product removes both n and 1/R.
        uint64_t n_inv = f.pow(f.to_form(n % f.p), f.p - 2);  // (1/n) * R
        scale[i] = f.to_form(n_inv);
    }
    // Garner's constants, in Montgomery form of the field they are used in:
    // the inverse by Fermat's little theorem, p^-1 = p^(q - 2) modulo q.
    const uint64_t c01 = f1.pow(f1.to_form(f0.p % f1.p), f1.p - 2);
    const uint64_t c02 = f2.pow(f2.to_form(f0.p % f2.p), f2.p - 2);
    const uint64_t c12 = f2.pow(f2.to_form(f1.p % f2.p), f2.p - 2);
    const u128 p01 = static_cast<u128>(f0.p) * f1.p;
    const uint64_t p01_lo = static_cast<uint64_t>(p01), p01_hi = static_cast<uint64_t>(p01 >> 64);

    uint64_t carry_lo = 0, carry_hi = 0;
    size_t w = 0;
    for (size_t i = 0; i < n && w < words; ++i) {
        uint64_t r0 = f0.mul(residues[0][i], scale[0]);
        uint64_t r1 = f1.mul(residues[1][i], scale[1]);
        uint64_t r2 = f2.mul(residues[2][i], scale[2]);
        // value = v0 + v1 p0 + v2 p0 p1 with v0 < p0, v1 < p1, v2 < p2.
        uint64_t v0 = r0;
        uint64_t v0_1 = std::min(v0, v0 - f1.p);
        uint64_t v1 = f1.mul(f1.sub(r1, v0_1), c01);
        uint64_t v0_2 = std::min(v0, v0 - f2.p);
        uint64_t v1_2 = std::min(v1, v1 - f2.p);
        uint64_t u = f2.sub(f2.mul(f2.sub(r2, v0_2), c02), v1_2);
        uint64_t v2 = f2.mul(u, c12);

        u128 low = static_cast<u128>(v1) * f0.p + v0;
        u128 t0 = static_cast<u128>(v2) * p01_lo;
        u128 t1 = static_cast<u128>(v2) * p01_hi;
        // Sum the three-word value low + v2 * p01 + carry.
        u128 s0 =
            static_cast<u128>(static_cast<uint64_t>(low)) + static_cast<uint64_t>(t0) + carry_lo;
        uint64_t w0 = static_cast<uint64_t>(s0);
        u128 s1 = (s0 >> 64) + static_cast<uint64_t>(low >> 64) + static_cast<uint64_t>(t0 >> 64) +
                  static_cast<uint64_t>(t1) + carry_hi;
        uint64_t w1 = static_cast<uint64_t>(s1);
        uint64_t w2 = static_cast<uint64_t>(s1 >> 64) + static_cast<uint64_t>(t1 >> 64);

        uint64_t rem = 0;
        uint64_t q1 = div_step(w2, w1, kPackBase, rem);
        uint64_t q0 = div_step(rem, w0, kPackBase, rem);
        carry_lo = q0;
        carry_hi = q1;
        uint64_t hi_word = rem / kBase;
        out[w++] = static_cast<Word>(rem - hi_word * kBase);
        if (w < words) out[w++] = static_cast<Word>(hi_word);
    }
    // Any words beyond the last term are the remaining carry, which the
    // length of a product always leaves room for.
    while (w < words) {
        u128 c = (static_cast<u128>(carry_hi) << 64) | carry_lo;
        out[w++] = static_cast<Word>(c % kBase);
        c /= kBase;
        carry_lo = static_cast<uint64_t>(c);
        carry_hi = static_cast<uint64_t>(c >> 64);
    }
}

}  // namespace

void ntt_multiply(const Word* a, size_t na, const Word* b, size_t nb, Word* out) {
    const bool square = a == b && na == nb;
    size_t terms = (na + 1) / 2 + (nb + 1) / 2 - 1;
    size_t n = 1;
    while (n < terms)
        n *= 2;
    std::unique_ptr<uint64_t[]> residues[3];
    std::unique_ptr<uint64_t[]> other(square ? nullptr : new uint64_t[n]);
    uint64_t* raw[3];
    for (int i = 0; i < 3; ++i) {
        const Field& f = FIELDS[i];
        std::unique_ptr<Root[]> roots = twiddles(f, n);
        residues[i].reset(new uint64_t[n]);
        uint64_t* x = residues[i].get();
        raw[i] = x;
        // Packed coefficients are below 10^18 and so already reduced.
        pack(a, na, x, n);
        forward(f, roots.get(), x, n);
        auto reduced = [p = f.p](uint64_t v) { return std::min(v, v - p); };
        if (square) {
            for (size_t j = 0; j < n; ++j) {
                uint64_t v = reduced(x[j]);
                x[j] = f.mul(v, v);
            }
        } else {
            uint64_t* y = other.get();
            pack(b, nb, y, n);
            forward(f, roots.get(), y, n);
            for (size_t j = 0; j < n; ++j)
                x[j] = f.mul(reduced(x[j]), reduced(y[j]));
        }
        inverse(f, roots.get(), x, n);
    }
    recombine(raw, n, out, na + nb);
}

}  // namespace corvantis::limbs
