// Persistent maps: a change copies the entry sequence (pointer copies only) into
// a fresh body, so a body already held by a Value is never touched.

#include "value/maps.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <functional>
#include <utility>

namespace corvantis {

namespace {

constexpr uint64_t kStringSeed = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kNumberSeed = 0xC2B2AE3D27D4EB4Full;

uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// A number's hash is taken from its canonical digits and exponent, so that
// equal numbers (1, 1.0, 15e2 and 1500) hash alike whatever form holds them.
uint64_t number_hash(const Number& n) {
    uint64_t sign = n.sign() < 0 ? 1 : 0;
    long long v = 0;
    int e = 0;
    if (n.small_parts(v, e)) {
        uint64_t magnitude = v < 0 ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
        long long exp = magnitude == 0 ? 0 : e;
        while (magnitude != 0 && magnitude % 10 == 0) {
            magnitude /= 10;
            ++exp;
        }
        // Up to 18 digits the digits are hashed as their value; longer ones
        // as text, as the big form's are.
        if (magnitude < 1000000000000000000ull) {
            return mix(magnitude * 0x100000001B3ull ^ kNumberSeed ^
                       static_cast<uint64_t>(exp) * 31 ^ sign);
        }
        return mix(std::hash<std::string>{}(std::to_string(magnitude)) ^ kNumberSeed ^
                   static_cast<uint64_t>(exp) * 31 ^ sign);
    }
    std::string digits;
    long long exp = 0;
    n.normalized(digits, exp);
    if (digits.size() <= 18) {
        uint64_t magnitude = 0;
        for (char d : digits)
            magnitude = magnitude * 10 + static_cast<uint64_t>(d - '0');
        return mix(magnitude * 0x100000001B3ull ^ kNumberSeed ^ static_cast<uint64_t>(exp) * 31 ^
                   sign);
    }
    return mix(std::hash<std::string>{}(digits) ^ kNumberSeed ^ static_cast<uint64_t>(exp) * 31 ^
               sign);
}

template <class Word>
Word load(const unsigned char* at) {
    Word word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

uint64_t text_step(uint64_t h, uint64_t word) {
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 32);
}

// A text's hash, eight bytes at a time. Map keys are mostly short (names,
// "k" + a number), so this stays inline and cheap where a general byte hash
// would cost a call and a byte-by-byte tail: the last word is the text's
// final eight bytes, overlapping the one before it, and the length is hashed
// in, so no two texts are read alike. The final mix spreads every input bit
// over the low bits the probing uses.
uint64_t text_hash(const std::u16string& text) {
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    size_t bytes = text.size() * sizeof(char16_t);
    uint64_t h = kStringSeed ^ bytes;
    if (bytes >= 8) {
        const unsigned char* last = at + bytes - 8;
        for (; at < last; at += 8)
            h = text_step(h, load<uint64_t>(at));
        h = text_step(h, load<uint64_t>(last));
    } else if (bytes >= 4) {
        uint64_t high = load<uint32_t>(at + bytes - 4);
        h = text_step(h, load<uint32_t>(at) | high << 32);
    } else if (bytes == 2) {
        h = text_step(h, load<uint16_t>(at));
    }
    return mix(h);
}

// A slot keeps 32 bits of its key. A whole number within +-2^30 (the
// common key: a count, an id, a position) is kept whole there, marked by
// the top bit, so that a probe meeting it knows at once whether it is the
// key sought, without reading the entry, its key's block and the number in
// it: in a map much larger than the cache each of those is a miss. Every
// other key keeps 31 bits of its hash, and a probe that meets a match looks
// at the entry to be sure.
constexpr uint32_t kExact = 0x80000000u;
constexpr long long kExactLimit = 1LL << 30;
// The table size from which whole numbers take long runs (see home_of).
constexpr size_t kLongRunSlots = size_t{1} << 12;

// The whole number a key stands for, when it lies within +-2^30, whatever
// form holds it (1, 1.0, 10e-1 are one key).
[[gnu::noinline]] bool exact_of_big(const Number& n, long long& out) {
    std::string digits;
    long long exp = 0;
    n.normalized(digits, exp);
    if (exp < 0 || digits.size() + static_cast<size_t>(exp) > 10) return false;
    long long v = 0;
    for (char d : digits)
        v = v * 10 + (d - '0');
    for (long long i = 0; i < exp; ++i)
        v *= 10;
    if (v >= kExactLimit) return false;
    out = n.sign() < 0 ? -v : v;
    return true;
}

bool exact_whole(const Number& n, long long& out) {
    long long v = 0;
    int e = 0;
    if (!n.small_parts(v, e)) return exact_of_big(n, out);
    for (; e < 0; ++e) {
        if (v % 10 != 0) return false;
        v /= 10;
    }
    if (v == 0) {
        out = 0;
        return true;
    }
    long long scaled = 0;
    if (!scale_ll(v, e, scaled) || scaled >= kExactLimit || scaled <= -kExactLimit) return false;
    out = scaled;
    return true;
}

[[gnu::noinline]] uint32_t number_key_code(const Number& n) {
    long long whole = 0;
    if (exact_whole(n, whole)) {
        // Offset by 2^30, so that consecutive numbers keep consecutive codes.
        return kExact | static_cast<uint32_t>(whole + kExactLimit);
    }
    uint64_t h = number_hash(n);
    return static_cast<uint32_t>(h ^ (h >> 32)) & ~kExact;
}

// The 32 bits a slot keeps of a key; the caller has checked that it is a key.
inline uint32_t key_hash(const Value& key) {
    if (const StringBody* s = std::get_if<StringBody>(&key)) {
        uint64_t h = text_hash(**s);
        return static_cast<uint32_t>(h ^ (h >> 32)) & ~kExact;
    }
    // A small whole number, the most common key, is its own code: what
    // number_key_code would work out, without the call.
    const Number& n = *std::get_if<Number>(&key);
    long long whole = 0;
    if (n.small_whole(whole) && whole > -kExactLimit && whole < kExactLimit) {
        return kExact | static_cast<uint32_t>(whole + kExactLimit);
    }
    return number_key_code(n);
}

// Where the probe for a key with these 32 bits starts, in a table of
// `mask` + 1 slots. A whole number kept whole is spread over the table in
// runs of consecutive numbers: the keys of a map used as a sparse list, or a
// set of ids, start in neighbouring slots, as a hash of its own would not;
// the runs themselves are spread as a hash spreads keys, so that numbers a
// stride apart are spread too. A small table takes runs of eight, one cache
// line. One of 4,096 slots or more, past the first-level cache, takes runs
// of 64: a walk over its keys in order, or at a small stride, then stays on
// one page for a while and reads ahead.
inline size_t home_of(uint32_t code, size_t mask) {
    if (!(code & kExact)) return code & mask;
    unsigned shift = mask >= kLongRunSlots - 1 ? 6 : 3;
    // The run's place is the top bits of its number times 2^64 / phi: runs
    // next to each other land far apart and, while they fill at most half
    // the table, seldom on the same place (a random place would put a fifth
    // of them on another's), so a dense block of keys rarely probes past its
    // own slot; runs a power of two apart are spread as well.
    unsigned bits = static_cast<unsigned>(std::countr_zero(mask + 1)) - shift;
    uint64_t h = static_cast<uint64_t>(code >> shift) * 0x9E3779B97F4A7C15ull;
    size_t run = bits == 0 ? 0 : static_cast<size_t>(h >> (64 - bits));
    return run << shift | (code & ((1u << shift) - 1));
}

// The same key: equal key texts, decided without building them.
bool same_key(const Value& a, const Value& b) {
    if (a.index() != b.index()) return false;
    if (const Number* x = std::get_if<Number>(&a)) {
        return Number::compare(*x, *std::get_if<Number>(&b)) == 0;
    }
    const StringBody& x = *std::get_if<StringBody>(&a);
    const StringBody& y = *std::get_if<StringBody>(&b);
    return x == y || *x == *y;
}

constexpr size_t kNotFound = static_cast<size_t>(-1);

// The entry position of `key`, or kNotFound; `free_slot` (when given) is set
// to the free slot the probe stopped at, where the key would go.
size_t find_position(const MapBody& body, const Value& key, uint32_t hash,
                     size_t* free_slot = nullptr) {
    const std::vector<uint64_t>& slots = body.index.slots;
    if (slots.empty()) return kNotFound;
    size_t mask = slots.size() - 1;
    for (size_t i = home_of(hash, mask);; i = (i + 1) & mask) {
        uint64_t slot = slots[i];
        if (slot == 0) {
            if (free_slot) *free_slot = i;
            return kNotFound;
        }
        if (static_cast<uint32_t>(slot >> 32) == hash) {
            size_t position = static_cast<size_t>(slot & 0xFFFFFFFFu) - 1;
            if (hash & kExact) return position;
            const ValueRef& stored = body.entries[position].key;
            if (stored && same_key(*stored, key)) return position;
        }
    }
}

uint64_t slot_of(uint32_t hash, size_t position) {
    return static_cast<uint64_t>(hash) << 32 | static_cast<uint64_t>(position + 1);
}

// Puts a slot for an entry known to be absent; the table has room.
void place(std::vector<uint64_t>& slots, uint32_t hash, size_t position) {
    size_t mask = slots.size() - 1;
    size_t i = home_of(hash, mask);
    while (slots[i] != 0)
        i = (i + 1) & mask;
    slots[i] = slot_of(hash, position);
}

// A table of `size` slots (a power of two) holding what `slots` held.
void regrow(MapIndex& index, size_t size) {
    std::vector<uint64_t> old(size, 0);
    old.swap(index.slots);
    for (uint64_t slot : old) {
        if (slot != 0) {
            place(index.slots, static_cast<uint32_t>(slot >> 32),
                  static_cast<size_t>(slot & 0xFFFFFFFFu) - 1);
        }
    }
}

size_t table_size_for(size_t entries) {
    size_t size = 8;
    while (size < 2 * entries)
        size *= 2;
    return size;
}

// The index slot holding entry `position`, whose key hashed to `hash`.
size_t slot_holding(const MapIndex& index, uint32_t hash, size_t position) {
    size_t mask = index.slots.size() - 1;
    uint64_t wanted = slot_of(hash, position);
    size_t i = home_of(hash, mask);
    while (index.slots[i] != wanted)
        i = (i + 1) & mask;
    return i;
}

// Takes entry `position` (of `entries`, the entries before its removal) out
// of the index, given its slot `at`, without hashing the keys that stay:
// - the run of slots after `at` closes up as linear probing needs: a slot
//   moves back into the gap unless its probe starts after the gap;
// - every later entry moves one place down, so its slot is renumbered: found
//   through its key when only a few entries follow, else by one pass over the
//   table;
// - a table left mostly empty is made smaller.
void unindex(MapIndex& index, const std::vector<MapEntry>& entries, size_t at, size_t position) {
    std::vector<uint64_t>& slots = index.slots;
    size_t mask = slots.size() - 1;
    size_t gap = at;
    for (size_t j = (gap + 1) & mask; slots[j] != 0; j = (j + 1) & mask) {
        size_t home = home_of(static_cast<uint32_t>(slots[j] >> 32), mask);
        bool stays = gap < j ? gap < home && home <= j : gap < home || home <= j;
        if (!stays) {
            slots[gap] = slots[j];
            gap = j;
        }
    }
    slots[gap] = 0;
    --index.count;
    size_t later = entries.size() - 1 - position;
    if (later * 16 < slots.size()) {
        for (size_t q = position + 1; q < entries.size(); ++q) {
            // The position is in the slot's low half, stored plus one.
            --slots[slot_holding(index, key_hash(*entries[q].key), q)];
        }
    } else {
        // Without a branch, so that the pass runs as wide as the machine
        // allows: a free slot's low half is 0, never above the position.
        uint64_t moved_from = position + 1;
        for (uint64_t& slot : slots)
            slot -= (slot & 0xFFFFFFFFu) > moved_from ? 1 : 0;
    }
    if (slots.size() > 8 && 8 * index.count < slots.size()) {
        regrow(index, table_size_for(index.count));
    }
}

}  // namespace

bool is_map_key(const Value& key) {
    if (key.index() == kNumber) return true;
    const StringBody* s = std::get_if<StringBody>(&key);
    return s && *s;
}

bool map_key_of(const Value& key, std::string& out) {
    if (const Number* n = std::get_if<Number>(&key)) {
        std::string digits = n->to_string();
        out.assign(1, 'n');
        out.append(digits);
        return true;
    }
    if (const StringBody* s = std::get_if<StringBody>(&key)) {
        if (!*s) return false;
        const std::u16string& text = **s;
        out.assign(1 + text.size() * sizeof(char16_t), 's');
        if (!text.empty()) std::memcpy(&out[1], text.data(), text.size() * sizeof(char16_t));
        return true;
    }
    return false;
}

bool map_has_room(const MapBody& body) {
    return body.entries.size() < body.entries.capacity() &&
           2 * (body.index.count + 1) <= body.index.slots.size();
}

void map_reserve(MapBody& body, size_t entries) {
    body.entries.reserve(entries);
    size_t size = table_size_for(entries);
    if (body.index.slots.size() < size) regrow(body.index, size);
}

namespace {

// map_put with the handles copied or moved in, as given.
template <class Ref>
bool put(MapBody& body, Ref&& key, Ref&& value, MapFault& fault) {
    if (!key || !is_map_key(*key)) {
        fault = MapFault::kBadKey;
        return false;
    }
    uint32_t hash = key_hash(*key);
    size_t free_slot = 0;
    size_t found = find_position(body, *key, hash, &free_slot);
    if (found != kNotFound) {
        body.entries[found].value = std::forward<Ref>(value);
        return true;
    }
    MapIndex& index = body.index;
    if (2 * (index.count + 1) > index.slots.size()) {
        regrow(index, index.slots.empty() ? 8 : 2 * index.slots.size());
        place(index.slots, hash, body.entries.size());
    } else {
        // The probe that found no entry stopped at the key's free slot.
        index.slots[free_slot] = slot_of(hash, body.entries.size());
    }
    ++index.count;
    body.entries.push_back({std::forward<Ref>(key), std::forward<Ref>(value)});
    return true;
}

}  // namespace

bool map_put(MapBody& body, const ValueRef& key, const ValueRef& value, MapFault& fault) {
    return put(body, key, value, fault);
}

bool map_put(MapBody& body, ValueRef&& key, ValueRef&& value, MapFault& fault) {
    return put(body, std::move(key), std::move(value), fault);
}

bool map_with(const MapBody& in, const ValueRef& key, const ValueRef& value, MapBody& out,
              MapFault& fault) {
    out = in;
    return map_put(out, key, value, fault);
}

bool map_without(const MapBody& in, const ValueRef& key, MapBody& out, MapFault& fault) {
    if (!key || !is_map_key(*key)) {
        fault = MapFault::kBadKey;
        return false;
    }
    uint32_t hash = key_hash(*key);
    size_t skip = find_position(in, *key, hash);
    if (skip == kNotFound) {
        fault = MapFault::kMissingKey;
        return false;
    }
    out.index = in.index;
    unindex(out.index, in.entries, slot_holding(in.index, hash, skip), skip);
    out.entries.clear();
    out.entries.reserve(in.entries.size() - 1);
    for (size_t i = 0; i < in.entries.size(); ++i) {
        if (i != skip) out.entries.push_back(in.entries[i]);
    }
    return true;
}

bool map_erase(MapBody& body, const ValueRef& key, MapFault& fault) {
    if (!key || !is_map_key(*key)) {
        fault = MapFault::kBadKey;
        return false;
    }
    uint32_t hash = key_hash(*key);
    size_t gone = find_position(body, *key, hash);
    if (gone == kNotFound) {
        fault = MapFault::kMissingKey;
        return false;
    }
    unindex(body.index, body.entries, slot_holding(body.index, hash, gone), gone);
    body.entries.erase(body.entries.begin() + static_cast<std::ptrdiff_t>(gone));
    return true;
}

const MapEntry* map_find(const MapBody& body, const Value& key) {
    if (!is_map_key(key)) return nullptr;
    size_t found = find_position(body, key, key_hash(key));
    return found == kNotFound ? nullptr : &body.entries[found];
}

const MapEntry* map_find_whole(const MapBody& body, long long key) {
    // A key within +-2^30 is its own code (key_hash), which a probe compares
    // without looking at any entry; a larger one is hashed as a number.
    if (key <= -kExactLimit || key >= kExactLimit)
        return map_find(body, Value(Number::from_small(key, 0)));
    const std::vector<uint64_t>& slots = body.index.slots;
    if (slots.empty()) return nullptr;
    uint32_t code = kExact | static_cast<uint32_t>(key + kExactLimit);
    size_t mask = slots.size() - 1;
    for (size_t i = home_of(code, mask);; i = (i + 1) & mask) {
        uint64_t slot = slots[i];
        if (slot == 0) return nullptr;
        if (static_cast<uint32_t>(slot >> 32) == code) {
            return &body.entries[static_cast<size_t>(slot & 0xFFFFFFFFu) - 1];
        }
    }
}

}  // namespace corvantis
