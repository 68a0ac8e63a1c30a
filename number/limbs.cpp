// Base-10^9 magnitudes: text conversion, order, addition and subtraction,
// multiplication by a word (with a lane-parallel path) and the entry points of
// the long products (limbs_mul.cpp) and divisions (limbs_divide.cpp).

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "number/bigint.h"
#include "number/limbs_internal.h"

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
    // A signed index: lo[i - 1] and hi[i - 2] reach the zero words before the
    // arrays, which an unsigned i would wrap around to.
    for (ptrdiff_t i = 0; i <= static_cast<ptrdiff_t>(n); ++i) {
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

// The carries and borrows below are worked out without branches: over random
// words they go either way half the time, and a mispredicted branch per word
// costs more than the whole column.
BigInt BigInt::add(const BigInt& a, const BigInt& b) {
    const BigInt& longer = a.limbs.size() >= b.limbs.size() ? a : b;
    const BigInt& shorter = a.limbs.size() >= b.limbs.size() ? b : a;
    size_t n = longer.limbs.size(), m = shorter.limbs.size();
    BigInt r;
    r.limbs.resize(n + 1);
    const uint32_t* x = longer.limbs.data();
    const uint32_t* y = shorter.limbs.data();
    uint32_t* out = r.limbs.data();
    uint32_t carry = 0;
    size_t i = 0;
    for (; i < m; ++i) {
        uint32_t s = x[i] + y[i] + carry;
        carry = s >= kBase;
        out[i] = s - (static_cast<uint32_t>(kBase) & (0u - carry));
    }
    for (; i < n; ++i) {
        uint32_t s = x[i] + carry;
        carry = s >= kBase;
        out[i] = s - (static_cast<uint32_t>(kBase) & (0u - carry));
    }
    out[n] = carry;
    r.trim();
    return r;
}

BigInt BigInt::sub(const BigInt& a, const BigInt& b) {
    size_t n = a.limbs.size(), m = b.limbs.size();
    BigInt r;
    r.limbs.resize(n);
    const uint32_t* x = a.limbs.data();
    const uint32_t* y = b.limbs.data();
    uint32_t* out = r.limbs.data();
    uint32_t borrow = 0;
    size_t i = 0;
    for (; i < m; ++i) {
        uint32_t d = y[i] + borrow;
        borrow = x[i] < d;
        out[i] = x[i] - d + (static_cast<uint32_t>(kBase) & (0u - borrow));
    }
    for (; i < n; ++i) {
        uint32_t d = borrow;
        borrow = x[i] < d;
        out[i] = x[i] - d + (static_cast<uint32_t>(kBase) & (0u - borrow));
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
    limbs::multiply(a.limbs.data(), a.limbs.size(), b.limbs.data(), b.limbs.size(), r.limbs.data());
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

}  // namespace corvantis
