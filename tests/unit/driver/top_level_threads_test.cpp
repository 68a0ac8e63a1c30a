// Top-level variables are library variables: other threads may read them
// while the program keeps changing them, and must see whole values that only
// ever move forward.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "driver/interp.h"
#include "runtime/library.h"

namespace corvantis {
namespace {

long long integer_of(const Value& v) {
    long long out = -1;
    const Number* n = std::get_if<Number>(&v);
    return n && n->to_integer(out) ? out : -1;
}

TEST(TopLevelThreads, ReadersSeeEveryStepOfATopLevelLoopWhole) {
#if defined(__SANITIZE_THREAD__)
    // Under ThreadSanitizer no value counts as solely held, so every append
    // copies the list: fewer steps keep that quadratic work short.
    constexpr long long kSteps = 1500;
#else
    constexpr long long kSteps = 20000;
#endif
    Library& lib = Library::instance();
    std::atomic<bool> done{false};
    std::atomic<long long> wrong{0}, reads{0};
    // tick counts up; seen holds 1 .. tick once the step is over, so a list
    // taken after tick is at least as long as that tick was.
    auto reader = [&] {
        long long last_tick = 0;
        // One more read once the run is over, so every reader reads.
        for (bool last = false; !last;) {
            last = done.load();
            ValueRef tick = lib.get("threads", "tick");
            ValueRef seen = lib.get("threads", "seen");
            if (!tick || !seen) continue;
            long long t = integer_of(*tick);
            const auto* list = std::get_if<ListBody>(seen.get());
            if (t < last_tick || !list || !*list) {
                ++wrong;
                continue;
            }
            last_tick = t;
            const auto& items = **list;
            size_t size = items.size();
            if (size + 1 < static_cast<size_t>(t)) ++wrong;
            for (size_t i = 0; i < size; i += 101) {
                if (integer_of(*items[i]) != static_cast<long long>(i) + 1) ++wrong;
            }
            std::this_thread::yield();
            if (items.size() != size) ++wrong;
            ++reads;
        }
    };
    std::thread a(reader), b(reader);
    RunResult r = run_source(
        "corvantis.variable.number tick = 0\n"
        "corvantis.container.list<corvantis.variable.number> seen\n"
        "corvantis.statement.for (corvantis.variable.number i = 0; i < " +
            std::to_string(kSteps) +
            "; i = i + 1) {\n"
            "    tick = tick + 1\n"
            "    seen.append(tick)\n"
            "}\n",
        "threads", false, nullptr);
    done = true;
    a.join();
    b.join();
    ASSERT_TRUE(r.ok) << r.output;
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(integer_of(*lib.get("threads", "tick")), kSteps);
    EXPECT_EQ(integer_of(*lib.get("threads", "i")), kSteps);
    const auto& items = **std::get_if<ListBody>(lib.get("threads", "seen").get());
    ASSERT_EQ(items.size(), static_cast<size_t>(kSteps));
    EXPECT_EQ(integer_of(*items.back()), kSteps);
}

}  // namespace
}  // namespace corvantis
