// Map keys, insertion order, replace/remove/re-add, key errors and the index.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "eval/display.h"
#include "eval/helpers.h"
#include "tests/unit/eval/value_builders.h"

namespace corvantis {
namespace {

using test::list;
using test::num;
using test::str;

// Applies map_with and returns the new body; fails the test on error.
MapBody with(const MapBody& in, const ValueRef& key, const ValueRef& value) {
    MapBody out;
    MapFault fault = MapFault::kNone;
    EXPECT_TRUE(map_with(in, key, value, out, fault));
    return out;
}

MapBody without(const MapBody& in, const ValueRef& key) {
    MapBody out;
    MapFault fault = MapFault::kNone;
    EXPECT_TRUE(map_without(in, key, out, fault));
    return out;
}

std::string shown(const MapBody& body) {
    return to_string(*make_value(MapBody(body)));
}

// Every key finds its own entry and nothing else is indexed.
void expect_index_consistent(const MapBody& body) {
    ASSERT_EQ(body.index.size(), body.entries.size());
    for (size_t i = 0; i < body.entries.size(); ++i) {
        const MapEntry* found = map_find(body, *body.entries[i].key);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found, &body.entries[i]);
    }
}

TEST(MapKeyOf, KindsAndTexts) {
    std::string one, one_point_o, one_str, empty, other;
    ASSERT_TRUE(map_key_of(*num("1"), one));
    ASSERT_TRUE(map_key_of(*num("1.00"), one_point_o));
    ASSERT_TRUE(map_key_of(*str("1"), one_str));
    ASSERT_TRUE(map_key_of(*str(""), empty));
    EXPECT_EQ(one, "n1");
    EXPECT_EQ(one, one_point_o);
    EXPECT_NE(one, one_str);
    EXPECT_EQ(one_str.size(), 3u);  // tag + one two-byte unit
    EXPECT_EQ(empty, "s");
    for (const ValueRef& bad :
         {nil_ref(), bool_ref(true), list({}), test::map({}), make_value(Value(Time{}))}) {
        EXPECT_FALSE(map_key_of(*bad, other)) << to_string(*bad);
    }
}

TEST(MapWith, DistinctAndSameKeys) {
    MapBody m;
    m = with(m, num("1"), str("number"));
    m = with(m, str("1"), str("string"));
    m = with(m, str(""), str("empty"));
    EXPECT_EQ(m.entries.size(), 3u);
    EXPECT_EQ(shown(m), "{1: number, 1: string, : empty}");

    // 1.0 is the key 1: the value is replaced, the first key value stays.
    m = with(m, num("1.0"), str("again"));
    EXPECT_EQ(m.entries.size(), 3u);
    EXPECT_EQ(shown(m), "{1: again, 1: string, : empty}");
    ASSERT_NE(map_find(m, *num("1.00")), nullptr);
    EXPECT_EQ(to_string(*map_find(m, *num("1.00"))->value), "again");
    expect_index_consistent(m);
}

TEST(MapWith, OrderAfterReplaceRemoveReadd) {
    MapBody m;
    for (const char* k : {"a", "b", "c"})
        m = with(m, str(k), num("1"));
    m = with(m, str("b"), num("2"));
    EXPECT_EQ(shown(m), "{a: 1, b: 2, c: 1}");
    m = without(m, str("a"));
    EXPECT_EQ(shown(m), "{b: 2, c: 1}");
    expect_index_consistent(m);
    m = with(m, str("a"), num("3"));
    EXPECT_EQ(shown(m), "{b: 2, c: 1, a: 3}");
    expect_index_consistent(m);
    m = without(m, str("c"));
    EXPECT_EQ(shown(m), "{b: 2, a: 3}");
    expect_index_consistent(m);
}

TEST(MapWith, LeavesTheInputUntouched) {
    MapBody base;
    base = with(base, str("a"), num("1"));
    MapBody changed = with(base, str("a"), num("2"));
    MapBody grown = with(base, str("b"), num("2"));
    MapBody shrunk = without(base, str("a"));
    EXPECT_EQ(shown(base), "{a: 1}");
    EXPECT_EQ(shown(changed), "{a: 2}");
    EXPECT_EQ(shown(grown), "{a: 1, b: 2}");
    EXPECT_EQ(shown(shrunk), "{}");
    EXPECT_TRUE(shrunk.index.empty());
    // Entries are shared, not copied.
    EXPECT_EQ(grown.entries[0].key.get(), base.entries[0].key.get());
}

// Equal numbers are one key whatever form holds them (exponent, trailing
// zeros, the big form), across table growth and after removals.
TEST(MapIndex, EqualNumbersInEveryFormFindOneEntry) {
    MapBody m;
    MapFault fault = MapFault::kNone;
    for (int i = 0; i < 3000; ++i) {
        ASSERT_TRUE(map_put(m, num(std::to_string(i)), num("1"), fault));
        ASSERT_TRUE(map_put(m, str(std::to_string(i)), num("2"), fault));
    }
    const char* forms[][2] = {
        {"1500", "15e2"},
        {"1500", "1500.000"},
        {"-7", "-70e-1"},
        {"9223372036854775807", "92233720368547758070e-1"},
        {"123456789012345678901234567890", "12345678901234567890123456789000e-2"},
        {"0.25", "25e-2"},
        // Whole numbers within +-2^30 are kept whole in the index, the
        // rest hashed: both sides of the edge, and the big form.
        {"1073741823", "10737418230e-1"},
        {"-1073741823", "-1073741823.00"},
        {"1073741824", "1073741824.0"},
        {"1", "1.00000000000000000000000000"},
        {"-5", "-500000000000000000000000e-23"},
    };
    for (const auto& form : forms) {
        ASSERT_TRUE(map_put(m, num(form[0]), str(form[0]), fault));
        const MapEntry* found = map_find(m, *num(form[1]));
        ASSERT_NE(found, nullptr) << form[1];
        EXPECT_EQ(to_string(*found->value), form[0]);
    }
    EXPECT_EQ(m.entries.size(), 6000u + 8u);  // 1500 and 1 were keys already
    for (int i = 0; i < 3000; i += 2) {
        ASSERT_TRUE(map_erase(m, num(std::to_string(i) + ".0"), fault));
    }
    expect_index_consistent(m);
    for (int i = 0; i < 3000; ++i) {
        EXPECT_EQ(map_find(m, *num(std::to_string(i))) != nullptr, i % 2 == 1) << i;
        EXPECT_NE(map_find(m, *str(std::to_string(i))), nullptr) << i;
    }
    EXPECT_EQ(map_find(m, *bool_ref(true)), nullptr);
}

// Texts that differ in one code unit, at every position of every length up to
// three words, are distinct keys with distinct hashes: a hash that skipped some
// of a text's bytes would pile such keys onto one probe chain.
TEST(MapIndex, TextsDifferingInOneUnitHashApart) {
    MapBody m;
    MapFault fault = MapFault::kNone;
    std::vector<std::u16string> texts{u""};
    for (size_t length = 1; length <= 24; ++length) {
        std::u16string base(length, u'a');
        texts.push_back(base);
        for (size_t at = 0; at < length; ++at) {
            std::u16string changed = base;
            changed[at] = at % 2 ? u'b' : u'\u4e2d';
            texts.push_back(changed);
        }
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE(map_put(m, make_value(texts[i]), num(std::to_string(i)), fault));
    }
    ASSERT_EQ(m.entries.size(), texts.size());
    expect_index_consistent(m);
    for (size_t i = 0; i < texts.size(); ++i) {
        const MapEntry* found = map_find(m, *make_value(texts[i]));
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(to_string(*found->value), std::to_string(i));
    }
    EXPECT_EQ(map_find(m, *make_value(std::u16string(25, u'a'))), nullptr);
    std::set<uint32_t> hashes;
    for (uint64_t slot : m.index.slots) {
        if (slot != 0) hashes.insert(static_cast<uint32_t>(slot >> 32));
    }
    EXPECT_EQ(hashes.size(), texts.size());
}

// Removals anywhere in the order, mixed with additions, keep every remaining
// key findable at its new position: the index is closed up and renumbered in
// place (through the keys after the removed one when few follow, by a pass
// over the table when many do) and shrinks when mostly empty. The persistent
// removal must agree with the in-place one at every step.
void expect_removals_keep_index(const std::function<ValueRef(int)>& key_of) {
    MapBody m;
    std::vector<ValueRef> model;  // the keys in order
    MapFault fault = MapFault::kNone;
    uint32_t state = 12345;
    auto next = [&state](uint32_t bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    };
    for (int step = 0; step < 4000; ++step) {
        // Grows to a few hundred keys, then drains to none, twice.
        bool add = model.empty() || ((step / 1000) % 2 == 0 ? next(4) != 0 : next(4) == 0);
        if (add) {
            ValueRef k = key_of(step);
            ASSERT_TRUE(map_put(m, k, num(std::to_string(step)), fault));
            model.push_back(k);
        } else {
            uint32_t r = next(3);
            size_t at = r == 0 ? 0 : r == 1 ? model.size() - 1 : next(model.size());
            MapBody persistent = without(m, model[at]);
            ASSERT_TRUE(map_erase(m, model[at], fault));
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            ASSERT_EQ(shown(persistent), shown(m)) << step;
            expect_index_consistent(persistent);
        }
        ASSERT_EQ(m.entries.size(), model.size());
        expect_index_consistent(m);
        for (size_t i = 0; i < model.size(); i += 1 + model.size() / 8) {
            const MapEntry* found = map_find(m, *model[i]);
            ASSERT_EQ(found, &m.entries[i]) << to_string(*model[i]);
        }
        ASSERT_LE(m.index.slots.size(), 16 * (model.size() + 1)) << "the table did not shrink";
    }
}

TEST(MapIndex, RemovalsAnywhereKeepTheIndexWhole) {
    // Text keys, and number keys both kept whole and hashed.
    std::function<ValueRef(int)> kinds[] = {
        [](int step) { return str(std::string("k").append(std::to_string(step))); },
        [](int step) { return num(std::to_string(step * 3 - 2000)); },
        [](int step) { return num(std::to_string(step) + "000000000"); },
    };
    for (const auto& key_of : kinds) {
        SCOPED_TRACE(to_string(*key_of(1)));
        expect_removals_keep_index(key_of);
    }
}

TEST(MapErrors, Messages) {
    MapBody m;
    m = with(m, str("a"), num("1"));
    const std::string want_tail =
        " wants a corvantis.variable.string or corvantis.variable.number key, got ";
    struct Case {
        ValueRef key;
        const char* shown;
    };
    Case cases[] = {
        {bool_ref(true), "true"},
        {list({num("1"), str("x")}), "[1, x]"},
        {test::map({{str("k"), num("2")}}), "{k: 2}"},
        {nil_ref(), "nil"},
        {ValueRef{}, "nil"},
    };
    for (const Case& c : cases) {
        MapBody out;
        MapFault fault = MapFault::kNone;
        EXPECT_FALSE(map_with(m, c.key, num("1"), out, fault));
        EXPECT_EQ(fault, MapFault::kBadKey);
        EXPECT_EQ(map_fault_message(fault, "set", c.key),
                  "corvantis.container.map.set" + want_tail + c.shown);
        fault = MapFault::kNone;
        EXPECT_FALSE(map_without(m, c.key, out, fault));
        EXPECT_EQ(fault, MapFault::kBadKey);
        EXPECT_EQ(map_fault_message(fault, "remove", c.key),
                  "corvantis.container.map.remove" + want_tail + c.shown);
        // The changes made where the body lies refuse the same keys and
        // leave the body as it was.
        MapBody in_place = m;
        fault = MapFault::kNone;
        EXPECT_FALSE(map_put(in_place, c.key, num("1"), fault));
        EXPECT_EQ(fault, MapFault::kBadKey);
        fault = MapFault::kNone;
        EXPECT_FALSE(map_erase(in_place, c.key, fault));
        EXPECT_EQ(fault, MapFault::kBadKey);
        EXPECT_EQ(shown(in_place), "{a: 1}");
    }
    EXPECT_EQ(key_type_error("get", Value(Time{0})),
              "corvantis.container.map.get" + want_tail + "1970-01-01T00:00:00.000000000Z");

    MapBody out;
    struct Missing {
        ValueRef key;
        const char* message;
    };
    Missing missing[] = {
        {str("zz"), "no such key in the map: zz"},
        {num("1.50"), "no such key in the map: 1.5"},
    };
    for (const Missing& c : missing) {
        MapFault fault = MapFault::kNone;
        EXPECT_FALSE(map_without(m, c.key, out, fault));
        EXPECT_EQ(fault, MapFault::kMissingKey);
        EXPECT_EQ(map_fault_message(fault, "remove", c.key), c.message);
        MapBody in_place = m;
        fault = MapFault::kNone;
        EXPECT_FALSE(map_erase(in_place, c.key, fault));
        EXPECT_EQ(fault, MapFault::kMissingKey);
        EXPECT_EQ(shown(in_place), "{a: 1}");
    }
    EXPECT_EQ(shown(m), "{a: 1}");
}

TEST(MapEquality, IgnoresOrder) {
    MapBody ab, ba;
    ab = with(with(ab, str("a"), num("1")), str("b"), num("2"));
    ba = with(with(ba, str("b"), num("2")), str("a"), num("1.0"));
    EXPECT_TRUE(value_equals(*make_value(MapBody(ab)), *make_value(MapBody(ba))));
    MapBody removed = without(ab, str("a"));
    EXPECT_FALSE(value_equals(*make_value(MapBody(ab)), *make_value(MapBody(removed))));
}

}  // namespace
}  // namespace corvantis
