// Value costs: making numbers (shared constants against fresh values), building
// and releasing lists, equality, persistent map updates, map removals, display
// text and the byte walk.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "eval/display.h"
#include "eval/helpers.h"
#include "front/corvantis_string.h"
#include "value/maps.h"
#include "value/value.h"

namespace corvantis {
namespace {

// "<prefix><i>" as a string value.
ValueRef numbered_key(const char* prefix, size_t i) {
    std::string text(prefix);
    text.append(std::to_string(i));
    return make_value(encode_raw(text));
}

// Builds n separately made values holding 0, 7, 14 and so on. Two calls with the same n give equal
// contents in separate elements, which BM_ListEquals depends on.
std::vector<ValueRef> numbers(size_t n) {
    std::vector<ValueRef> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(make_value(Value(Number::from_small(static_cast<long long>(i) * 7, 0))));
    return out;
}

void BM_NumberRefShared(benchmark::State& state) {
    long long i = 0;
    for (auto _ : state) {
        // The mask keeps the argument within 0 to 511, so 511 is followed by 0 and the same 512
        // numbers keep coming round.
        benchmark::DoNotOptimize(int_ref(i++ & 511));
    }
}
BENCHMARK(BM_NumberRefShared);

void BM_NumberRefFresh(benchmark::State& state) {
    long long i = 0;
    for (auto _ : state) {
        // The argument grows with each iteration, so unlike the masked loop above no number is
        // asked for twice.
        benchmark::DoNotOptimize(make_value(Value(Number::from_small(i++, 0))));
    }
}
BENCHMARK(BM_NumberRefFresh);

void BM_ListBuildAndRelease(benchmark::State& state) {
    std::vector<ValueRef> items = numbers(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // The vector is copied so that items stays whole for the next iteration. The list goes out
        // of scope at the end of the loop body, so its release is timed along with its building.
        ValueRef list = make_value(std::vector<ValueRef>(items));
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListBuildAndRelease)->Arg(16)->Arg(1024);

void BM_ListEquals(benchmark::State& state) {
    // The lists are equal but built apart, so no mismatch can end the comparison early.
    ValueRef a = make_value(numbers(static_cast<size_t>(state.range(0))));
    ValueRef b = make_value(numbers(static_cast<size_t>(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(value_equals(*a, *b));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListEquals)->Arg(1024);

void BM_MapWithGrowing(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<ValueRef> keys;
    for (size_t i = 0; i < n; ++i)
        keys.push_back(numbered_key("key", i));
    for (auto _ : state) {
        MapBody body;
        MapFault fault = MapFault::kNone;
        for (size_t i = 0; i < n; ++i) {
            MapBody next;
            // The updated map is written to next while body is the input, then moved into body for
            // the following key. With n at 64, one iteration makes 64 such updates, starting from
            // an empty map.
            map_with(body, keys[i], keys[i], next, fault);
            body = std::move(next);
        }
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(BM_MapWithGrowing)->Arg(64);

void BM_MapLookup(benchmark::State& state) {
    MapBody body;
    MapFault fault = MapFault::kNone;
    for (int i = 0; i < 1000; ++i) {
        MapBody next;
        map_with(body, numbered_key("k", static_cast<size_t>(i)), int_ref(i), next, fault);
        body = std::move(next);
    }
    // This key has the same text as one added halfway through the filling, but is a value of its
    // own, so finding it takes a match on contents and not on identity.
    ValueRef key = make_value(encode_raw("k500"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(map_find(body, *key));
    }
}
BENCHMARK(BM_MapLookup);

// Every key removed in the order added, each from the front of what is left:
// the costliest order for a map whose entries keep their order.
void BM_MapRemoveFromFront(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<ValueRef> keys;
    for (size_t i = 0; i < n; ++i)
        keys.push_back(numbered_key("k", i));
    MapFault fault = MapFault::kNone;
    for (auto _ : state) {
        // The map is filled again in each iteration because the erasing empties it. The filling is
        // timed too, so the figure covers n puts as well as n removals.
        MapBody body;
        for (const ValueRef& key : keys)
            map_put(body, key, key, fault);
        for (const ValueRef& key : keys)
            map_erase(body, key, fault);
        benchmark::DoNotOptimize(body);
    }
    // One item is a key put and later erased, so the rate is per pair of operations, not per
    // removal.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapRemoveFromFront)->Arg(1024)->Arg(16384);

void BM_ListToString(benchmark::State& state) {
    // The list is built once outside the loop, so only the making of its text is timed.
    ValueRef list = make_value(numbers(1024));
    for (auto _ : state) {
        benchmark::DoNotOptimize(to_string(*list));
    }
}
BENCHMARK(BM_ListToString);

void BM_ValueBytes(benchmark::State& state) {
    ValueRef list = make_value(numbers(1024));
    for (auto _ : state) {
        benchmark::DoNotOptimize(value_bytes(list));
    }
}
BENCHMARK(BM_ValueBytes);

}  // namespace
}  // namespace corvantis

BENCHMARK_MAIN();
