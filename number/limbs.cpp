// Base-10^9 magnitudes: text conversion, order, addition, multiplication (block
// schoolbook, Karatsuba above a threshold, a lane-parallel path for one-word
// factors) and long division.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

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

// Products of two words stay below 10^18, so eighteen of them on top of a
// cell still fit in 64 bits: rows are accumulated in blocks of that many
// before the carries are pushed through once per block.
constexpr size_t kRowsPerBlock = 18;
// Below this many words (of the shorter operand) the block schoolbook method
// beats splitting.
constexpr size_t kKaratsubaThreshold = 48;

using Word = uint32_t;

// dst[0, n) += src[0, m) with m <= n; returns the carry out of dst[n - 1].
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

// dst[0, n) -= src[0, m) with m <= n; returns the borrow out of dst[n - 1].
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

// Eight ASCII digits to their value, the first the most significant: pairs of
// neighbours are combined inside one 64-bit word, then pairs of pairs, and so on.
uint32_t parse_eight_digits(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    v -= 0x3030303030303030ULL;
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
    v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFULL;
    return static_cast<uint32_t>(v);
}

// "00" to "99": decimal text is written two digits per division.
constexpr std::array<char, 200> DIGIT_PAIRS = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes w as exactly nine digits at p.
void write_nine_digits(uint32_t w, char* p) {
    for (int k = 7; k > 0; k -= 2) {
        uint32_t q = w / 100;
        std::memcpy(p + k, DIGIT_PAIRS.data() + 2 * (w - q * 100), 2);
        w = q;
    }
    p[0] = static_cast<char>('0' + w);
}

// Multiplying by a word is what a loop of products (a factorial, say) spends
// its time in. Done word by word, every step waits for the previous carry and
// its division by 10^9. Instead, each product w * m is first split into
// hi * 10^9 + lo independently of its neighbours, sixteen words at a time in
// double precision (exact while m < 2^21, since w * m < 2^51); then word i is
// lo_i + hi_(i-1) reduced below 10^9, plus the carry that reduction produced
// for word i - 1. A carry can ripple one word further only when that sum lands
// on exactly 10^9, which a final serial pass settles.
constexpr uint32_t kLaneFactorLimit = 1u << 21;
constexpr size_t kLaneMinWords = 16;

constexpr size_t kLanes = 16;
// Wider registers where the processor has them, chosen when the program loads.
// Not under ThreadSanitizer: the loader calls the clone resolver before the
// sanitizer's runtime is up, and the instrumented resolver then crashes.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(__SANITIZE_THREAD__)
#define WORD_LANES_TARGETS __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define WORD_LANES_TARGETS
#endif
typedef double LanesD __attribute__((vector_size(8 * kLanes)));
typedef int32_t LanesI __attribute__((vector_size(4 * kLanes)));

// lo[i] = (a[i] * m) mod 10^9, hi[i] = (a[i] * m) div 10^9 for i < n.
inline __attribute__((always_inline)) void split_products(const uint32_t* a, size_t n, uint32_t m,
                                                          int32_t* lo, int32_t* hi) {
    const double md = m;
    const LanesD factor = md + LanesD{};
    // Slightly below 10^-9, so that the quotient estimate is never too large.
    constexpr double kInverse = 1e-9 * (1.0 - 0x1p-50);
    const LanesD inverse = kInverse + LanesD{};
    const LanesD base = 1e9 + LanesD{};
    const int32_t b = static_cast<int32_t>(kBase);
    const LanesI base_i = b + LanesI{};
    size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        LanesI w;
        std::memcpy(&w, a + i, sizeof w);
        LanesD p = __builtin_convertvector(w, LanesD) * factor;
        // The estimate is the quotient or one less; the remainder says which.
        LanesI h = __builtin_convertvector(p * inverse, LanesI);
        LanesI l = __builtin_convertvector(p - __builtin_convertvector(h, LanesD) * base, LanesI);
        LanesI above = l >= base_i;
        l -= above & base_i;
        h -= above;
        std::memcpy(lo + i, &l, sizeof l);
        std::memcpy(hi + i, &h, sizeof h);
    }
    for (; i < n; ++i) {
        uint64_t p = static_cast<uint64_t>(a[i]) * m;
        lo[i] = static_cast<int32_t>(p % kBase);
        hi[i] = static_cast<int32_t>(p / kBase);
    }
}

// out[0, n + 1) = a * m for m below kLaneFactorLimit.
WORD_LANES_TARGETS void mul_word_lanes(const uint32_t* a, size_t n, uint32_t m, uint32_t* out) {
    // lo has one zero word before and after, hi two before.
    thread_local std::vector<int32_t> scratch;
    if (scratch.size() < 2 * n + 4) scratch.resize(2 * n + 4);
    int32_t* lo = scratch.data() + 1;
    int32_t* hi = scratch.data() + n + 4;
    lo[-1] = lo[n] = hi[-2] = hi[-1] = 0;
    split_products(a, n, m, lo, hi);
    const uint32_t b = static_cast<uint32_t>(kBase);
    uint32_t ripple = 0;
    for (size_t i = 0; i <= n; ++i) {
        uint32_t s = static_cast<uint32_t>(lo[i]) + static_cast<uint32_t>(hi[i - 1]);
        uint32_t s_prev = static_cast<uint32_t>(lo[i - 1]) + static_cast<uint32_t>(hi[i - 2]);
        uint32_t w = (s >= b ? s - b : s) + (s_prev >= b ? 1u : 0u);
        ripple |= w == b;
        out[i] = w;
    }
    if (ripple == 0) return;
    for (size_t i = 0; i < n; ++i) {
        if (out[i] >= b) {
            out[i] -= b;
            ++out[i + 1];
        }
    }
}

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

void multiply(const Word* a, size_t na, const Word* b, size_t nb, Word* out);

// Requires na >= nb > (na + 1) / 2. With a = a1 B^h + a0 and b = b1 B^h + b0,
// the middle term a0 b1 + a1 b0 is (a0 + a1)(b0 + b1) - a0 b0 - a1 b1.
void karatsuba(const Word* a, size_t na, const Word* b, size_t nb, Word* out) {
    size_t h = (na + 1) / 2;
    size_t na1 = na - h, nb1 = nb - h;
    multiply(a, h, b, h, out);
    multiply(a + h, na1, b + h, nb1, out + 2 * h);

    std::vector<Word> sa(a, a + h), sb(b, b + h);
    sa.push_back(add_into(sa.data(), h, a + h, na1));
    sb.push_back(add_into(sb.data(), h, b + h, nb1));
    std::vector<Word> mid(2 * h + 2);
    multiply(sa.data(), h + 1, sb.data(), h + 1, mid.data());
    sub_from(mid.data(), mid.size(), out, 2 * h);
    sub_from(mid.data(), mid.size(), out + 2 * h, na1 + nb1);
    size_t used = mid.size();
    while (used > 0 && mid[used - 1] == 0)
        --used;
    add_into(out + h, na + nb - h, mid.data(), used);
}

void multiply(const Word* a, size_t na, const Word* b, size_t nb, Word* out) {
    if (na < nb) {
        std::swap(a, b);
        std::swap(na, nb);
    }
    if (nb < kKaratsubaThreshold) {
        mul_basecase(a, na, b, nb, out);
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

// Long division of u by a divisor of two or more words, Knuth's algorithm D in
// base 10^9: each quotient word is estimated from the top two words of the
// running remainder and the top word of the divisor, corrected at most twice.
void divide_long(const BigInt& a, const BigInt& b, BigInt& q, BigInt& r) {
    size_t n = b.limbs.size(), m = a.limbs.size() - n;
    // Scaling both operands so that the divisor's top word is at least B / 2
    // keeps every estimate within two of the true quotient word.
    Word scale = static_cast<Word>(kBase / (uint64_t{b.limbs.back()} + 1));
    BigInt v = BigInt::mul_small(b, scale);
    BigInt scaled = BigInt::mul_small(a, scale);
    std::vector<Word> u = std::move(scaled.limbs);
    u.resize(a.limbs.size() + 1, 0);
    const Word* vp = v.limbs.data();
    uint64_t vtop = vp[n - 1], vnext = vp[n - 2];

    q.limbs.assign(m + 1, 0);
    for (size_t j = m + 1; j-- > 0;) {
        uint64_t num = uint64_t{u[j + n]} * kBase + u[j + n - 1];
        uint64_t qhat = num / vtop;
        uint64_t rhat = num % vtop;
        if (qhat >= kBase) {
            qhat = kBase - 1;
            rhat = num - qhat * vtop;
        }
        while (rhat < kBase && qhat * vnext > rhat * kBase + u[j + n - 2]) {
            --qhat;
            rhat += vtop;
        }
        uint64_t carry = 0;
        Word borrow = 0;
        for (size_t i = 0; i < n; ++i) {
            uint64_t p = qhat * vp[i] + carry;
            carry = p / kBase;
            Word d = static_cast<Word>(p % kBase) + borrow;
            borrow = u[i + j] < d;
            u[i + j] = borrow ? static_cast<Word>(u[i + j] + kBase - d) : u[i + j] - d;
        }
        uint64_t owed = carry + borrow;
        if (u[j + n] < owed) {
            // The estimate was one too large: add the divisor back once.
            --qhat;
            add_into(u.data() + j, n, vp, n);
        }
        u[j + n] = 0;
        q.limbs[j] = static_cast<Word>(qhat);
    }
    q.trim();
    u.resize(n);
    r.limbs = std::move(u);
    r.trim();
    // Undo the scaling of the remainder: an exact short division.
    divide_by_word(r.limbs.data(), r.limbs.size(), scale);
    r.trim();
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
        if (end - begin == kBaseDigits) {
            w = static_cast<uint32_t>(text[begin] - '0') * 100000000u +
                parse_eight_digits(text + begin + 1);
        } else {
            for (size_t i = begin; i < end; ++i)
                w = w * 10 + static_cast<uint32_t>(text[i] - '0');
        }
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
        pos -= kBaseDigits;
        write_nine_digits(limbs[i], s.data() + pos);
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
    size_t n = a.limbs.size();
    r.limbs.resize(n + 2);
    if (m < kLaneFactorLimit && n >= kLaneMinWords) {
        mul_word_lanes(a.limbs.data(), n, m, r.limbs.data());
        r.limbs[n + 1] = 0;
    } else {
        uint64_t carry = 0;
        for (size_t i = 0; i < n; ++i) {
            uint64_t t = static_cast<uint64_t>(a.limbs[i]) * m + carry;
            r.limbs[i] = static_cast<uint32_t>(t % kBase);
            carry = t / kBase;
        }
        r.limbs[n] = static_cast<uint32_t>(carry % kBase);
        r.limbs[n + 1] = static_cast<uint32_t>(carry / kBase);
    }
    r.trim();
    return r;
}

BigInt BigInt::mul(const BigInt& a, const BigInt& b) {
    BigInt r;
    if (a.limbs.empty() || b.limbs.empty()) return r;
    if (a.limbs.size() == 1) return mul_small(b, a.limbs[0]);
    if (b.limbs.size() == 1) return mul_small(a, b.limbs[0]);
    r.limbs.resize(a.limbs.size() + b.limbs.size());
    multiply(a.limbs.data(), a.limbs.size(), b.limbs.data(), b.limbs.size(), r.limbs.data());
    r.trim();
    return r;
}

BigInt BigInt::mul_pow10(const BigInt& a, uint32_t k) {
    if (a.limbs.empty()) return BigInt{};
    static constexpr uint32_t SMALL_POW10[kBaseDigits] = {
        1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    // Multiplying before the shift spares the zero words; the value is the same.
    uint32_t rest = k % kBaseDigits;
    BigInt scaled = rest == 0 ? a : mul_small(a, SMALL_POW10[rest]);
    BigInt shifted;
    size_t words = k / kBaseDigits;
    shifted.limbs.reserve(scaled.limbs.size() + words);
    shifted.limbs.assign(words, 0);
    shifted.limbs.insert(shifted.limbs.end(), scaled.limbs.begin(), scaled.limbs.end());
    return shifted;
}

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
        divide_long(a, b, quotient, remainder);
    }
    q = std::move(quotient);
    r = std::move(remainder);
}

}  // namespace corvantis
