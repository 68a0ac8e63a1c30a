/*
 * Serves random whole numbers by rejection-free callers of a word source: random_digits and
 * random_range each build a fresh Draws and hand it to Number::random_below, which pulls words
 * through next(). The first next() runs seed(), which goes through the host's device and clock and
 * leaves behind the generator that serves that word and the later ones. Nothing is shared between
 * calls, so each call that needs a word pays for a whole gathering window.
 */
#include "runtime/random.h"

#include <chrono>
#include <string>

#include "runtime/random_draws.h"

namespace corvantis {

const long long kWindows[3][2] = {
    {50, 100},
    {250, 300},
    {2000, 3000},
};

namespace {

struct TierName {
    std::string_view name;
    RandomTier tier;
};

const TierName TIER_NAMES[] = {
    {"fast", RandomTier::fast},
    {"normal", RandomTier::normal},
    {"ultra", RandomTier::ultra},
};

}  // namespace

bool random_tier(std::string_view name, RandomTier& tier) {
    for (const TierName& row : TIER_NAMES) {
        if (row.name == name) {
            tier = row.tier;
            return true;
        }
    }
    return false;
}

void random_window(RandomTier tier, long long& low, long long& high) {
    // The tier's numeric value is the row index, so kWindows must keep the order of the enum:
    // normal is 1 and gets 250 to 300.
    const long long* row = kWindows[static_cast<int>(tier)];
    low = row[0];
    high = row[1];
}

void SystemEntropy::open_device() {
    device.emplace(std::string("default"));
}

uint32_t SystemEntropy::device_word() {
    // Dereferences the optional, so it is valid only between open_device and close_device.
    return static_cast<uint32_t>((*device)());
}

void SystemEntropy::close_device() {
    device.reset();
}

int64_t SystemEntropy::monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// own_host is declared before host in the class and so is initialised first; swapping the two
// would read own_host before it exists.
Draws::Draws(RandomTier tier)
    : tier(tier), own_host(std::make_unique<SystemEntropy>()), host(own_host.get()) {}

Draws::Draws(RandomTier tier, EntropyHost& host) : tier(tier), host(&host) {}

uint32_t Draws::next() {
    if (!seeded) seed();
    return (*generator)();
}

void Draws::seed() {
    host->open_device();
    pcg_extras::seed_seq_from<DeviceWords> device_seq(DeviceWords{host});
    auto gather = std::make_unique<pcg32_k16384>(device_seq);
    const long long window_ms = draw_window_ms(*gather, tier);
    const uint64_t budget = draw_budget(*gather);
    // Milliseconds to nanoseconds: a window of 50 becomes 50000000.
    const int64_t deadline = host->monotonic_ns() + window_ms * 1000000;
    uint64_t accumulator = 0;
    uint64_t done = 0;
    while (host->monotonic_ns() < deadline) {
        pcg32_k16384& words = *gather;
        for (uint64_t k = 0; k < kFoldBatch; ++k)
            accumulator = halve_sum(accumulator, words());
        done += kFoldBatch;
        // Tested only after a full batch, so a budget of 500000001 stops at 500001000 words.
        if (done >= budget) break;
    }
    host->close_device();
    generator = std::make_unique<pcg32_k16384>(accumulator);
    seeded = true;
}

bool random_digits(RandomTier tier, int digits, Number& out) {
    const Number bound = Number::from_small(1, digits);
    Draws draws(tier);
    return Number::random_below(bound, draws, out);
}

bool random_range(RandomTier tier, const Number& low, const Number& high, Number& out) {
    // Both ends count: low 3 and high 7 give a span of 5, r falls in 0 to 4 and the result in 3 to
    // 7.
    const Number span = Number::add(Number::sub(high, low), Number(1));
    Draws draws(tier);
    Number r;
    if (!Number::random_below(span, draws, r)) return false;
    out = Number::add(low, r);
    return true;
}

}  // namespace corvantis
