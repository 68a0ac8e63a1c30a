// The word source behind every random draw: a PCG generator seeded afresh for
// each call, after a temporary generator has been kept busy for the tier's
// window. The exact number of words the temporary generator produced before its
// deadline decides the seed, so the steps and their order are fixed:
//   1. open the random device;
//   2. seed the temporary generator from the device (state, stream and the
//      whole extension table);
//   3. draw the window in milliseconds, unbiased, from the temporary generator;
//   4. draw the budget of words, unbiased, from it;
//   5. set the deadline on the monotonic clock;
//   6. fold words into the accumulator a thousand at a time until the deadline
//      or the budget;
//   7. close the device and seed the serving generator with the accumulator.
#pragma once

#include <pcg_random.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>

#include "number/bigint.h"
#include "runtime/random.h"

namespace corvantis {

// What seeding asks of the host. Tests script it; the real one is the
// standard random device and the steady clock.
class EntropyHost {
  public:
    virtual ~EntropyHost() = default;
    virtual void open_device() = 0;
    virtual uint32_t device_word() = 0;
    virtual void close_device() = 0;
    virtual int64_t monotonic_ns() = 0;
};

class SystemEntropy final : public EntropyHost {
  public:
    void open_device() override;
    uint32_t device_word() override;
    void close_device() override;
    int64_t monotonic_ns() override;

  private:
    std::optional<std::random_device> device;
};

// The host's device words as the generator type PCG's seed-sequence adapter
// draws from.
struct DeviceWords {
    using result_type = uint32_t;
    EntropyHost* host;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return UINT32_MAX; }
    result_type operator()() { return host->device_word(); }
};

// The budget's acceptable words, 2^32 - kBudgetFloor of them, are exactly 42
// runs of kBudgetSpan.
inline constexpr uint32_t kBudgetFloor = 94967254u;
inline constexpr uint32_t kBudgetSpan = 100000001u;
inline constexpr uint64_t kBudgetBase = 500000000u;
inline constexpr uint64_t kFoldBatch = 1000;

// Step 3: low + (word mod span) milliseconds, from the first word at or above
// (2^32 - span) mod span.
template <class Words>
long long draw_window_ms(Words& words, RandomTier tier) {
    long long low = 0;
    long long high = 0;
    random_window(tier, low, high);
    const uint32_t span = static_cast<uint32_t>(high - low + 1);
    const uint32_t floor = static_cast<uint32_t>((uint64_t{1} << 32) - span) % span;
    uint32_t word = words();
    while (word < floor)
        word = words();
    return low + static_cast<long long>(word % span);
}

// Step 4: a count of words between 500 000 000 and 600 000 000.
template <class Words>
uint64_t draw_budget(Words& words) {
    uint32_t word = words();
    while (word < kBudgetFloor)
        word = words();
    return kBudgetBase + word % kBudgetSpan;
}

// (a + b) / 2 without the sum leaving 64 bits.
inline uint64_t halve_sum(uint64_t a, uint64_t b) {
    return (a >> 1) + (b >> 1) + (a & b & 1);
}

class Draws final : public Bits32 {
  public:
    // Seeds from the system's random device and clock.
    explicit Draws(RandomTier tier);
    // Seeds from `host`, which must outlive the first next().
    Draws(RandomTier tier, EntropyHost& host);

    // Seeds on the first call; then one generator step per word.
    uint32_t next() override;

  private:
    void seed();

    RandomTier tier;
    // 64 KiB of extension table each: kept off the evaluator's stack.
    std::unique_ptr<pcg32_k16384> generator;
    bool seeded = false;
    std::unique_ptr<SystemEntropy> own_host;
    EntropyHost* host;
};

}  // namespace corvantis
