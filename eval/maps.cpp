// Persistent maps: a change copies the entry sequence (pointer copies only) into
// a fresh body, so a body already held by a Value is never touched.

#include "eval/maps.h"

#include <cstddef>
#include <cstring>

namespace corvantis {

// Keeps a map's entry vector and its hash index in step while keys are added, replaced and
// removed. Each change first turns its key into tagged text here, so the number 1 and the string
// "1" stay different keys, and kinds without such text are refused before anything is altered.
// map_put and map_erase work on the body they are given, while map_with and map_without leave
// their input alone and fill `out`. map_find expects text already made by this function.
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
        // Sizes the text in one step and leaves the tag in front; the copy then overwrites the
        // rest. Two code units give 1 + 2 * 2 = 5 bytes.
        out.assign(1 + text.size() * sizeof(char16_t), 's');
        if (!text.empty()) std::memcpy(&out[1], text.data(), text.size() * sizeof(char16_t));
        return true;
    }
    return false;
}

std::string key_type_error(std::string_view method, const Value& key) {
    std::string out = "corvantis.container.map.";
    out += method;
    out += " wants a corvantis.variable.string or corvantis.variable.number key, got ";
    out += to_string(key);
    return out;
}

std::string key_type_error(std::string_view method, const ValueRef& key) {
    return key_type_error(method, key ? *key : Value{});
}

bool map_put(MapBody& body, const ValueRef& key, const ValueRef& value, std::string& error) {
    std::string text;
    if (!key || !map_key_of(*key, text)) {
        error = key_type_error("set", key);
        return false;
    }
    // The size before the append is the position the new entry will get: with 3 entries a new key
    // is indexed at 3. For a known key the stored position is kept and used below.
    auto [at, added] = body.index.try_emplace(std::move(text), body.entries.size());
    if (added) {
        body.entries.push_back({key, value});
    } else {
        body.entries[at->second].value = value;
    }
    return true;
}

bool map_with(const MapBody& in, const ValueRef& key, const ValueRef& value, MapBody& out,
              std::string& error) {
    // On a refused key `out` is left holding a plain copy of `in`.
    out = in;
    return map_put(out, key, value, error);
}

// `out` must not be the same body as `in`, because it is cleared while `in` is still being read.
// Both failures return before `out` is touched.
bool map_without(const MapBody& in, const ValueRef& key, MapBody& out, std::string& error) {
    std::string text;
    if (!key || !map_key_of(*key, text)) {
        error = key_type_error("remove", key);
        return false;
    }
    auto found = in.index.find(text);
    if (found == in.index.end()) {
        error = "no such key in the map: " + to_string(*key);
        return false;
    }
    size_t skip = found->second;
    out.entries.clear();
    out.entries.reserve(in.entries.size() - 1);
    for (size_t i = 0; i < in.entries.size(); ++i) {
        if (i != skip) out.entries.push_back(in.entries[i]);
    }
    out.index.clear();
    out.index.rehash(out.entries.size());
    // Positions after the removed entry have shifted, so the index is built anew from the copied
    // entries.
    for (size_t i = 0; i < out.entries.size(); ++i) {
        // Every stored key was accepted by map_key_of when it was added.
        if (out.entries[i].key && map_key_of(*out.entries[i].key, text)) {
            out.index.emplace(text, i);
        }
    }
    return true;
}

bool map_erase(MapBody& body, const ValueRef& key, std::string& error) {
    std::string text;
    if (!key || !map_key_of(*key, text)) {
        error = key_type_error("remove", key);
        return false;
    }
    auto found = body.index.find(text);
    if (found == body.index.end()) {
        error = "no such key in the map: " + to_string(*key);
        return false;
    }
    // Read before the erase, which invalidates the iterator.
    size_t gone = found->second;
    body.index.erase(found);
    body.entries.erase(body.entries.begin() + static_cast<std::ptrdiff_t>(gone));
    // Every entry after the removed one moved down by one.
    for (auto& [name, position] : body.index) {
        if (position > gone) --position;
    }
    return true;
}

// The result points into the entry vector, so a later map_put or map_erase on this body can
// invalidate it.
const MapEntry* map_find(const MapBody& body, const std::string& key_text) {
    auto found = body.index.find(key_text);
    if (found == body.index.end()) return nullptr;
    return &body.entries[found->second];
}

}  // namespace corvantis
