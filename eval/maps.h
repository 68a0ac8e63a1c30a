#pragma once

// Map bodies: entries in first-insertion order plus a hash index from key text
// to entry position.
//
// Invariants: every entry's key has a distinct key text; the index holds exactly
// one element per entry, mapping its key text to its current position; a body
// reachable from a Value is never modified again (map_with / map_without build a
// new body in `out`, which the caller publishes only after success).

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "eval/value.h"

namespace corvantis {

struct MapEntry {
    ValueRef key;    // the string or number given when the key was first added
    ValueRef value;  // may be empty: reads as the empty value
};

struct MapBody {
    std::vector<MapEntry> entries;
    std::unordered_map<std::string, size_t> index;  // key text -> position in entries
};

// The key text of a string ("s" + its code units, two bytes each in memory order)
// or number ("n" + its canonical decimal text). False for every other kind.
bool map_key_of(const Value& key, std::string& out);

// "corvantis.container.map.<method> wants a corvantis.variable.string or
// corvantis.variable.number key, got <display text>"; an empty key shows as nil.
std::string key_type_error(std::string_view method, const Value& key);
std::string key_type_error(std::string_view method, const ValueRef& key);

// `out` := `in` with `value` under `key`: an existing key keeps its position and
// its first key value; a new key goes last. False with `error` on a bad key.
bool map_with(const MapBody& in, const ValueRef& key, const ValueRef& value, MapBody& out,
              std::string& error);

// `out` := `in` without `key`, order kept. False with `error` on a bad key or a
// key that is not present.
bool map_without(const MapBody& in, const ValueRef& key, MapBody& out, std::string& error);

// The same two changes made to `body` where it lies, for a body no value shares
// yet or one its only holder may change: `body` is left as it was on failure.
bool map_put(MapBody& body, const ValueRef& key, const ValueRef& value, std::string& error);
bool map_erase(MapBody& body, const ValueRef& key, std::string& error);

// The entry stored under a key text, or null.
const MapEntry* map_find(const MapBody& body, const std::string& key_text);

}  // namespace corvantis
