/*
 * Maps "<namespace>.<name>" keys to shared variables and reads the runtime's own limits from them.
 * A lookup searches a snapshot of the table; a missing key goes through intern, which publishes a
 * larger copy, while a write to an existing variable leaves the table alone. The path functions
 * first reduce their text to such a key. The readers at the end turn a stored setting into a
 * usable int, falling back to a default when it is unset or unfit.
 */
#include "runtime/library.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>
#include <variant>

#include "number/number.h"
#include "runtime/system.h"

namespace corvantis {

namespace {

constexpr std::string_view kLibraryPrefix = "corvantis.library.";
constexpr uint64_t kStackBytesPerLevel = 2796;
constexpr int kDefaultMaxDepth = 2000;
constexpr int kDefaultDivisionDigits = 34;

// FNV-1a, so that a key hashes the same whole or fed in pieces.
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

uint64_t fnv_feed(uint64_t h, std::string_view bytes) {
    // Taken as unsigned, since a signed char of 0x80 or more would extend its sign into the upper
    // bits of the hash.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= kFnvPrime;
    }
    return h;
}

// The floor of a number setting when it is an integer of 1 or more; 0 otherwise.
long long positive_floor(const ValueRef& v) {
    if (!v) return 0;
    const Number* n = std::get_if<Number>(v.get());
    long long out = 0;
    // A setting of 2.7 counts as 2, while 0.5 floors to 0 and is refused like a value of another
    // kind.
    if (!n || !n->floor().to_integer(out) || out < 1) return 0;
    return out;
}

}  // namespace

size_t Library::KeyHash::operator()(std::string_view key) const {
    return static_cast<size_t>(fnv_feed(kFnvOffset, key));
}

size_t Library::KeyHash::operator()(SplitKey key) const {
    // Fed in the order of the joined key: "system", "." and "max_depth" must hash like
    // "system.max_depth", or a split lookup would miss a key stored whole.
    uint64_t h = fnv_feed(kFnvOffset, key.ns);
    h = fnv_feed(h, ".");
    return static_cast<size_t>(fnv_feed(h, key.name));
}

bool Library::KeyEqual::operator()(std::string_view a, SplitKey b) const {
    // The size test comes first: it keeps the index of the dot in range and prevents the two parts
    // from overlapping. For "system" and "max_depth" the key must have 6 + 1 + 9 = 16 characters.
    return a.size() == b.ns.size() + 1 + b.name.size() && a.starts_with(b.ns) &&
           a[b.ns.size()] == '.' && a.ends_with(b.name);
}

// Starts with an empty table, not a null pointer, so lookups can dereference what they load.
Library::Library() : table(std::make_shared<const Table>()) {}

Library& Library::instance() {
    // Never destroyed: the detached watchdog may read the store during exit.
    static Library* store = new Library;
    return *store;
}

std::shared_ptr<Library::Variable> Library::find(std::string_view key) const {
    std::shared_ptr<const Table> current = table.load();
    // The local pointer keeps this snapshot alive, so the iterator stays valid even if intern
    // publishes another table meanwhile.
    auto it = current->find(key);
    return it == current->end() ? nullptr : it->second;
}

std::shared_ptr<Library::Variable> Library::find(SplitKey key) const {
    std::shared_ptr<const Table> current = table.load();
    auto it = current->find(key);
    return it == current->end() ? nullptr : it->second;
}

std::shared_ptr<Library::Variable> Library::intern(std::string_view key) {
    std::lock_guard<std::mutex> hold(mutex);
    std::shared_ptr<const Table> current = table.load();
    auto it = current->find(key);
    // Looked up again under the mutex, because another thread may have created the key since the
    // caller's own search; a second variable would never get into the table, and writes to it
    // would be lost.
    if (it != current->end()) return it->second;
    // Readers may be walking the current table: publish a copy instead of
    // touching it.
    auto next = std::make_shared<Table>(*current);
    auto variable = std::make_shared<Variable>();
    // The copied table shares its variables with the old one, so pointers that callers kept still
    // reach the current values.
    next->emplace(std::string(key), variable);
    table.store(std::move(next));
    return variable;
}

void Library::set_key(std::string_view key, ValueRef value) {
    // An empty `value` still creates the key: list() then shows it although get() returns empty.
    intern(key)->store(std::move(value));
}

void Library::set_key(std::string_view key, Value value) {
    set_key(key, make_ref(std::move(value)));
}

void Library::set(std::string_view ns, std::string_view name, ValueRef value) {
    std::string key;
    key.reserve(ns.size() + 1 + name.size());
    key.append(ns).append(".").append(name);
    set_key(key, std::move(value));
}

void Library::set(std::string_view ns, std::string_view name, Value value) {
    set(ns, name, make_ref(std::move(value)));
}

std::shared_ptr<Library::Variable> Library::intern(SplitKey key) {
    // Only a miss pays for the joined string and the mutex.
    if (std::shared_ptr<Variable> variable = find(key)) return variable;
    std::string joined;
    joined.append(key.ns).append(".").append(key.name);
    return intern(joined);
}

void Library::update(std::string_view ns, std::string_view name, const Updater& f) {
    std::shared_ptr<Variable> variable = intern(SplitKey{ns, name});
    ValueRef replaced;  // released once the turn is over
    // Declared after `replaced` and so destroyed before it, which ends the turn before the old
    // value is released.
    Writing turn(*variable);
    // Readers see the old value while `f` runs, but other writers wait. `f` must not write this
    // same variable, as it would wait for its own turn forever.
    turn.let_readers_in();
    replaced = turn.replace(f(turn.current()));
}

void Library::update(std::string_view ns, std::string_view name, const Updater& f,
                     const InPlace& in_place) {
    update_found(*intern(SplitKey{ns, name}), f, in_place);
}

ValueRef Library::get(std::string_view ns, std::string_view name) const {
    std::shared_ptr<Variable> variable = find(SplitKey{ns, name});
    return variable ? variable->load() : nullptr;
}

bool Library::normalize_path(std::string_view path, std::string& key) {
    if (path.starts_with(kLibraryPrefix)) path.remove_prefix(kLibraryPrefix.size());
    key.assign(path);
    size_t dot = key.find('.');
    // Accepts "game.score" but refuses "game", ".score", "game." and "a.b.c". `key` is overwritten
    // even when the answer is false.
    return dot != std::string::npos && dot != 0 && dot + 1 != key.size() &&
           key.find('.', dot + 1) == std::string::npos;
}

ValueRef Library::get_path(std::string_view path) const {
    std::string key;
    if (!normalize_path(path, key)) return nullptr;
    std::shared_ptr<Variable> variable = find(std::string_view(key));
    return variable ? variable->load() : nullptr;
}

bool Library::set_path(std::string_view path, ValueRef value) {
    std::string key;
    if (!normalize_path(path, key)) return false;
    set_key(key, std::move(value));
    return true;
}

bool Library::set_path(std::string_view path, Value value) {
    return set_path(path, make_ref(std::move(value)));
}

std::vector<std::string> Library::list() const {
    std::shared_ptr<const Table> current = table.load();
    std::vector<std::string> keys;
    keys.reserve(current->size());
    for (const auto& entry : *current)
        keys.push_back(entry.first);
    // std::string compares as unsigned bytes, so "Z.x" sorts before "a.x".
    std::sort(keys.begin(), keys.end());
    return keys;
}

int max_max_depth() {
    uint64_t limit = stack_limit_bytes();
    if (limit == 0) return 3000;
    // An 8 MiB limit gives 8388608 / 2796 = 3000 levels. The clamp runs in 64 bits, so the cast to
    // int cannot overflow.
    uint64_t levels = limit / kStackBytesPerLevel;
    return static_cast<int>(std::clamp<uint64_t>(levels, 3, INT_MAX));
}

int read_max_depth() {
    int cap = max_max_depth();
    long long depth = positive_floor(Library::instance().get(kSettingsNamespace, kMaxDepthSetting));
    if (depth > 0) return static_cast<int>(std::min<long long>(depth, cap));
    // The default obeys the cap too: a 4 MiB stack allows 1500 levels, so 1500 is returned instead
    // of 2000.
    return std::min(kDefaultMaxDepth, cap);
}

int read_division_digits() {
    long long digits =
        positive_floor(Library::instance().get(kSettingsNamespace, kDivisionDigitsSetting));
    // Zero means unset or unfit here, so a setting of 0 gives the default and not zero digits.
    if (digits > 0)
        return static_cast<int>(std::min<long long>(digits, Number::kMaxDivisionDigits));
    return kDefaultDivisionDigits;
}

}  // namespace corvantis
