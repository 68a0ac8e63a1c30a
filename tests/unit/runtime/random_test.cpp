#include "runtime/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/random_draws.h"

namespace corvantis {
namespace {

TEST(RandomTier, AcceptsExactlyTheThreeNames) {
    struct Row {
        const char* name;
        bool known;
        RandomTier tier;
    };
    const Row rows[] = {
        {"fast", true, RandomTier::fast},    {"normal", true, RandomTier::normal},
        {"ultra", true, RandomTier::ultra},  {"Fast", false, RandomTier::ultra},
        {"ULTRA", false, RandomTier::ultra}, {"", false, RandomTier::ultra},
        {"fast ", false, RandomTier::ultra}, {"slow", false, RandomTier::ultra},
    };
    for (const Row& row : rows) {
        RandomTier tier = RandomTier::ultra;
        EXPECT_EQ(random_tier(row.name, tier), row.known) << row.name;
        EXPECT_EQ(tier, row.tier) << row.name;
    }
}

TEST(RandomTier, WindowsPerTier) {
    const long long expected[3][2] = {{50, 100}, {250, 300}, {2000, 3000}};
    for (int t = 0; t < 3; ++t) {
        long long low = -1;
        long long high = -1;
        random_window(static_cast<RandomTier>(t), low, high);
        EXPECT_EQ(low, expected[t][0]);
        EXPECT_EQ(high, expected[t][1]);
    }
}

// Hands out a fixed list of words and counts how many were taken.
struct ListedWords {
    std::vector<uint32_t> words;
    size_t taken = 0;
    uint32_t operator()() { return words.at(taken++); }
};

TEST(RandomSeeding, WindowDrawSkipsTheBiasedWords) {
    // fast spans 51 values: 2^32 mod 51 = 1, so only the word 0 is refused.
    ListedWords fast{{0, 0, 1}};
    EXPECT_EQ(draw_window_ms(fast, RandomTier::fast), 50 + 1);
    EXPECT_EQ(fast.taken, 3u);
    // normal spans 51 as well; 101 mod 51 = 50.
    ListedWords normal{{101}};
    EXPECT_EQ(draw_window_ms(normal, RandomTier::normal), 250 + 50);
    // ultra spans 1001: 2^32 mod 1001 = 620, so 619 is refused and 620 gives 620.
    ListedWords ultra{{619, 620}};
    EXPECT_EQ(draw_window_ms(ultra, RandomTier::ultra), 2000 + 620);
    EXPECT_EQ(ultra.taken, 2u);
    ListedWords top{{UINT32_MAX}};
    EXPECT_EQ(draw_window_ms(top, RandomTier::ultra), 2000 + 4294967295ll % 1001);
}

TEST(RandomSeeding, BudgetDrawSkipsTheBiasedWords) {
    ListedWords words{{0, 94967253, 94967254}};
    EXPECT_EQ(draw_budget(words), 500000000u + 94967254u);
    EXPECT_EQ(words.taken, 3u);
    ListedWords low{{100000001u}};
    EXPECT_EQ(draw_budget(low), 500000000u);
    ListedWords high{{100000001u * 42 - 1}};
    EXPECT_EQ(draw_budget(high), 600000000u);
}

TEST(RandomSeeding, HalvingNeverOverflows) {
    EXPECT_EQ(halve_sum(UINT64_MAX, UINT64_MAX), UINT64_MAX);
    EXPECT_EQ(halve_sum(3, 5), 4u);
    EXPECT_EQ(halve_sum(3, 4), 3u);
    EXPECT_EQ(halve_sum(0, 1), 0u);
}

// A host whose device yields a fixed sequence and whose clock moves one
// millisecond per reading; it logs what was asked of it, in order.
class ScriptedHost : public EntropyHost {
  public:
    std::string log;
    size_t device_words = 0;
    size_t clock_reads = 0;
    bool open = false;

    void open_device() override {
        log += "open ";
        open = true;
    }
    uint32_t device_word() override {
        EXPECT_TRUE(open) << "device read while closed";
        if (log.empty() || log.back() != 'd') log += "d";
        return script_word(device_words++);
    }
    void close_device() override {
        log += " close";
        open = false;
    }
    int64_t monotonic_ns() override {
        if (log.empty() || log.back() != 'c') log += " c";
        return static_cast<int64_t>(clock_reads++) * 1000000;
    }

    static uint32_t script_word(size_t i) {
        uint64_t z = (i + 1) * 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        return static_cast<uint32_t>(z ^ (z >> 31));
    }
};

struct ScriptedDevice {
    using result_type = uint32_t;
    size_t* taken;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return UINT32_MAX; }
    result_type operator()() { return ScriptedHost::script_word((*taken)++); }
};

TEST(RandomSeeding, FollowsTheStepsInOrder) {
    // The same procedure, written out longhand against the same device words.
    size_t taken = 0;
    pcg_extras::seed_seq_from<ScriptedDevice> seq(ScriptedDevice{&taken});
    auto gather = std::make_unique<pcg32_k16384>(seq);
    uint32_t w = (*gather)();
    while (w < 1)  // fast: 2^32 mod 51
        w = (*gather)();
    const uint64_t window_ms = 50 + w % 51;
    w = (*gather)();
    while (w < 94967254u)
        w = (*gather)();
    // The clock reads 0 when the deadline is set and 1 ms more at every check,
    // so window_ms - 1 batches run before a check finds the deadline reached.
    uint64_t accumulator = 0;
    for (uint64_t i = 0; i < (window_ms - 1) * 1000; ++i)
        accumulator = (accumulator + (*gather)()) / 2;
    pcg32_k16384 expected(accumulator);

    ScriptedHost host;
    Draws draws(RandomTier::fast, host);
    EXPECT_EQ(host.log, "") << "nothing happens before the first word";
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(draws.next(), expected()) << "word " << i;
    EXPECT_EQ(host.log, "open d c close");
    EXPECT_EQ(host.device_words, taken);
    EXPECT_EQ(host.clock_reads, window_ms + 1);
    EXPECT_FALSE(host.open);
}

TEST(RandomSeeding, FeedsTheBigDraws) {
    ScriptedHost host;
    Draws draws(RandomTier::normal, host);
    Number bound = Number::from_small(1, 40);
    Number out;
    ASSERT_TRUE(Number::random_below(bound, draws, out));
    EXPECT_TRUE(out.is_integer());
    EXPECT_GE(out.sign(), 0);
    EXPECT_LT(Number::compare(out, bound), 0);
    // The normal window is 250 to 300 milliseconds of the scripted clock.
    EXPECT_GE(host.clock_reads, 251u);
    EXPECT_LE(host.clock_reads, 301u);
}

TEST(RandomSeeding, EachDrawsSeedsOnItsOwn) {
    ScriptedHost first_host;
    ScriptedHost second_host;
    Draws first(RandomTier::fast, first_host);
    Draws second(RandomTier::fast, second_host);
    // The same device words and the same clock give the same sequence; nothing
    // carries from one Draws to the next.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(first.next(), second.next());
}

}  // namespace
}  // namespace corvantis
