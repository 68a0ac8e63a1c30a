#pragma once

// Map bodies: entries in first-insertion order plus a hash index from key to
// entry position.
//
// Invariants: no two entries have equal keys (keys are equal when their key
// texts are, see map_key_of); the index holds exactly one element per entry,
// naming that entry's current position; a body reachable from a Value is never
// modified again while anyone but its single holder can see it (map_with /
// map_without build a new body in `out`, which the caller publishes only
// after success).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "value/value.h"

namespace corvantis {

struct MapEntry {
    ValueRef key;    // the string or number given when the key was first added
    ValueRef value;  // may be empty: reads as the empty value
};

// Open addressing with linear probing over a power-of-two table at most half
// full. A slot holds 32 bits of the key (high half: a whole number within
// +-2^30 itself, any other key 31 bits of its hash) and the entry's position
// plus one (low half; 0 marks a free slot), so a probe that meets another key
// rarely has to look at the entry, one that meets a small whole number never
// does, and the table grows without hashing any key again. Keys live only in the entries: adding
// one allocates nothing but, now and then, a bigger table.
struct MapIndex {
    std::vector<uint64_t> slots;
    size_t count = 0;

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
};

struct MapBody {
    std::vector<MapEntry> entries;
    MapIndex index;
};

// A string (with a body) or a number: the kinds a map accepts as keys.
bool is_map_key(const Value& key);

// The key text of a string ("s" + its code units, two bytes each in memory order)
// or number ("n" + its canonical decimal text). False for every other kind. Two
// keys are the same key exactly when their key texts are equal.
bool map_key_of(const Value& key, std::string& out);

// Why a change was refused: a key of a kind a map does not take, or a key
// the map does not hold. The evaluator words the message.
enum class MapFault { kNone, kBadKey, kMissingKey };

// `out` := `in` with `value` under `key`: an existing key keeps its position and
// its first key value; a new key goes last. False with `fault` on a bad key.
bool map_with(const MapBody& in, const ValueRef& key, const ValueRef& value, MapBody& out,
              MapFault& fault);

// `out` := `in` without `key`, order kept. False with `fault` on a bad key or a
// key that is not present.
bool map_without(const MapBody& in, const ValueRef& key, MapBody& out, MapFault& fault);

// The same two changes made to `body` where it lies, for a body no value shares
// yet or one its only holder may change: `body` is left as it was on failure.
bool map_put(MapBody& body, const ValueRef& key, const ValueRef& value, MapFault& fault);
// The same, taking over the handles; on failure they are left as they were.
bool map_put(MapBody& body, ValueRef&& key, ValueRef&& value, MapFault& fault);
bool map_erase(MapBody& body, const ValueRef& key, MapFault& fault);

// Whether map_put of a new key would need no allocation: the entries and the
// index both have room for one more.
bool map_has_room(const MapBody& body);
// Room for at least `entries` entries without growing.
void map_reserve(MapBody& body, size_t entries);

// The entry stored under a key, or null (also for a key of another kind).
const MapEntry* map_find(const MapBody& body, const Value& key);
// The same for a whole-number key given as an integer.
const MapEntry* map_find_whole(const MapBody& body, long long key);

}  // namespace corvantis
