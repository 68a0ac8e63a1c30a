// Construction, sign changes and access to the two forms of a Number.

#include <algorithm>
#include <limits>
#include <utility>

#include "number/number.h"

namespace corvantis {

// Builds Numbers and takes them apart. A value is a coefficient times a power of ten, held in one
// of two forms: with big_sign 0, small is the signed coefficient; otherwise small holds the
// address of a heap BigBlock and big_sign carries the sign. make() picks the form from the size of
// the magnitude, and the code here tests big_sign before it reads small as a number.
const long long POW10[19] = {1LL,
                             10LL,
                             100LL,
                             1000LL,
                             10000LL,
                             100000LL,
                             1000000LL,
                             10000000LL,
                             100000000LL,
                             1000000000LL,
                             10000000000LL,
                             100000000000LL,
                             1000000000000LL,
                             10000000000000LL,
                             100000000000000LL,
                             1000000000000000LL,
                             10000000000000000LL,
                             100000000000000000LL,
                             1000000000000000000LL};

bool scale_ll(long long v, long long k, long long& out) {
    if (k < 0 || k > 18) return false;
    return !__builtin_mul_overflow(v, POW10[k], &out);
}

Number Number::make(int sign, BigInt magnitude, long long exponent) {
    Number n;
    if (magnitude.is_zero()) return n;
    // An exponent outside 32 bits is pinned to the nearest limit, not wrapped. Zero has already
    // returned as a default Number, so its exponent is dropped.
    exponent = std::clamp<long long>(exponent, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max());
    n.exponent = static_cast<int32_t>(exponent);
    if (magnitude.fits_ll()) {
        long long v = magnitude.to_ll();
        n.small = sign < 0 ? -v : v;
    } else {
        n.small =
            static_cast<long long>(reinterpret_cast<uintptr_t>(new BigBlock(std::move(magnitude))));
        n.big_sign = sign < 0 ? -1 : 1;
    }
    return n;
}

void Number::release() noexcept {
    BigBlock* shared = block();
    // fetch_sub returns the count before the decrement, so 1 marks the last holder. Nothing here
    // tests big_sign, so call this for the block form alone.
    if (shared->count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete shared;
}

Number Number::from_min_small(int e) {
    // 2^63 is one past the largest long long, so it takes the block form, where abs() and
    // negated() can flip the sign without overflow.
    return make(-1, BigInt::from_u64(uint64_t{1} << 63), e);
}

Number Number::from_u64(uint64_t n) {
    return make(1, BigInt::from_u64(n), 0);
}

int Number::sign() const {
    if (big_sign) return big_sign;
    return small < 0 ? -1 : (small > 0 ? 1 : 0);
}

BigInt Number::magnitude() const {
    if (big_sign) return big();
    return BigInt::from_u64(small < 0 ? 0 - static_cast<uint64_t>(small)
                                      : static_cast<uint64_t>(small));
}

BigInt Number::scaled_magnitude(long long target) const {
    // target must not be above exponent, or the cast below turns a negative shift into a huge one.
    // Exponent 5 with target 2 multiplies by 1000.
    long long shift = static_cast<long long>(exponent) - target;
    return BigInt::mul_pow10(magnitude(), static_cast<uint32_t>(shift));
}

// The result refers to this Number's own block or to scratch, so both must outlive its use.
const BigInt& Number::aligned_magnitude(long long target, BigInt& scratch) const {
    if (big_sign && exponent == target) return big();
    scratch = target == exponent ? magnitude() : scaled_magnitude(target);
    return scratch;
}

size_t Number::payload_bytes() const {
    return big_sign ? big().limbs.size() * 4 : 0;
}

Number Number::abs() const {
    Number n = *this;
    if (n.big_sign) {
        n.big_sign = 1;
    } else if (n.small < 0) {
        n.small = -n.small;
    }
    return n;
}

Number Number::negated() const {
    Number n = *this;
    if (n.big_sign) {
        n.big_sign = static_cast<int8_t>(-n.big_sign);
    } else {
        n.small = -n.small;
    }
    return n;
}

}  // namespace corvantis
