// Mutating methods on library variables, which other threads read without
// locks: the in-place change and the copy made with room to spare.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "eval/evaluator.h"
#include "runtime/library.h"
#include "value/maps.h"

namespace corvantis {
namespace {

long long integer_of(const ValueRef& v) {
    long long out = -1;
    const Number* n = v ? std::get_if<Number>(v.get()) : nullptr;
    EXPECT_TRUE(n && n->to_integer(out));
    return out;
}

// A list or map in a library variable is changed where it lies only while the
// variable is its one holder: a reader holding the value keeps seeing the
// value it took, whole, while the writer goes on appending and setting.
// The writer takes the steps the evaluator's mutating methods take.
TEST(LibraryConcurrency, ReadersKeepTheListTheyTookWhileItGrowsInPlace) {
    Library& lib = Library::instance();
    lib.set("grow", "list", make_value(std::vector<ValueRef>{}));
    lib.set("grow", "map", make_value(MapBody{}));
    std::atomic<int> in_place{0};
    auto change = [&](std::string_view name, std::string_view method,
                      const std::vector<ValueRef>& args) {
        Mutation mutation{method, args};
        Mutation roomy{method, args, true};
        std::string error;
        lib.update(
            "grow", name,
            [&](const ValueRef& current) {
                ValueRef place = current;
                return roomy(place, error) ? place : current;
            },
            [&](const ValueRef& sole, ValueRef& dropped) {
                bool done = mutation.in_place(sole, dropped);
                if (done) ++in_place;
                return done;
            });
        EXPECT_EQ(error, "");
    };

    constexpr long long kAppends = 20000;
    std::atomic<bool> done{false};
    std::atomic<long long> changed{0}, wrong{0}, reads{0};
    auto reader = [&] {
        while (!done.load()) {
            // The map first: every value it holds was set after the list
            // reached that length, so the list taken next is longer.
            ValueRef map = lib.get("grow", "map");
            ValueRef list = lib.get("grow", "list");
            const auto& items = **std::get_if<ListBody>(list.get());
            const auto& body = **std::get_if<MapRef>(map.get());
            size_t size = items.size(), entries = body.entries.size();
            for (size_t i = 0; i < size; i += 97) {
                if (integer_of(items[i]) != static_cast<long long>(i)) ++wrong;
            }
            for (const MapEntry& entry : body.entries) {
                if (integer_of(entry.value) >= static_cast<long long>(size)) ++wrong;
            }
            std::this_thread::yield();
            if (items.size() != size || body.entries.size() != entries) ++changed;
            ++reads;
        }
    };
    // The writer waits for the readers twice, before it starts and halfway,
    // so that reads overlap the growth however the threads are scheduled.
    auto wait_for_reads = [&](long long past) {
        while (reads.load() <= past)
            std::this_thread::yield();
    };
    std::thread a(reader), b(reader);
    wait_for_reads(0);
    for (long long i = 0; i < kAppends; ++i) {
        if (i == kAppends / 2) wait_for_reads(reads.load());
        change("list", "append", {int_ref(i)});
        change("map", "set", {int_ref(i % 50), int_ref(i)});
    }
    done = true;
    a.join();
    b.join();

    EXPECT_EQ(changed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    ValueRef list = lib.get("grow", "list");
    const auto& items = **std::get_if<ListBody>(list.get());
    ASSERT_EQ(items.size(), static_cast<size_t>(kAppends));
    for (long long i = 0; i < kAppends; ++i)
        EXPECT_EQ(integer_of(items[static_cast<size_t>(i)]), i);
    EXPECT_EQ((*std::get_if<MapRef>(lib.get("grow", "map").get()))->entries.size(), 50u);
#if !defined(__SANITIZE_THREAD__)
    // Most changes found the variable the one holder and room to spare.
    EXPECT_GT(in_place.load(), kAppends);
#endif
}

}  // namespace
}  // namespace corvantis
