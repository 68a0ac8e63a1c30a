// Defaults and type fit of declared types, and the module a value answers to.
// The fit test descends lists and maps with an explicit stack: deep data must
// not cost native frames.

#include "eval/types.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "resolver/resolve.h"
#include "value/lasting.h"
#include "value/maps.h"

namespace corvantis {

namespace {

bool is(const Type& type, std::string_view family, std::string_view name) {
    return type.family == family && type.name == name;
}

using Check = std::pair<const Type*, const Value*>;

// The one kind a scalar type admits (number, string, bool, time), or -1 for
// every other type. Lists and maps of scalars are the common containers, and
// their items are then checked in one pass, naming the type once rather than
// once per item.
int scalar_kind(const Type& type) {
    if (type.family != "variable") return -1;
    if (type.name == "number") return kNumber;
    if (type.name == "string") return kString;
    if (type.name == "bool") return kBool;
    if (type.name == "time") return kTime;
    return -1;
}

bool is_kind(int kind, const ValueRef& item) {
    if (!item || item->index() != static_cast<size_t>(kind)) return false;
    // A string always carries a body; one without is no string.
    return kind != kString || *std::get_if<StringBody>(item.get());
}

// Tests the value's own kind; element checks go onto `work`.
bool shallow_match(const Type& type, const Value& value, std::vector<Check>& work) {
    if (type.family.empty()) {
        if (type.name.empty() || value.index() == kNil) return value.index() == kNil;
        const auto* object = std::get_if<std::shared_ptr<Object>>(&value);
        return object && *object && (*object)->suit && (*object)->suit->is_a(type.name);
    }
    if (is(type, "container", "list")) {
        const ListBody* list = std::get_if<ListBody>(&value);
        if (!list || !*list) return false;
        if (type.args.empty()) return true;
        if (int kind = scalar_kind(type.args[0]); kind >= 0) {
            for (const ValueRef& item : **list) {
                if (!is_kind(kind, item)) return false;
            }
            return true;
        }
        for (const ValueRef& item : **list) {
            if (!item) return false;
            work.emplace_back(&type.args[0], item.get());
        }
        return true;
    }
    if (is(type, "container", "map")) {
        const MapRef* map = std::get_if<MapRef>(&value);
        if (!map || !*map) return false;
        if (type.args.empty()) return true;
        int key_kind = scalar_kind(type.args[0]);
        int value_kind = type.args.size() > 1 ? scalar_kind(type.args[1]) : -1;
        if (key_kind >= 0 && (type.args.size() == 1 || value_kind >= 0)) {
            for (const MapEntry& entry : (*map)->entries) {
                if (!is_kind(key_kind, entry.key)) return false;
                if (value_kind >= 0 && !is_kind(value_kind, entry.value)) return false;
            }
            return true;
        }
        for (const MapEntry& entry : (*map)->entries) {
            if (!entry.key) return false;
            work.emplace_back(&type.args[0], entry.key.get());
            if (type.args.size() > 1) {
                if (!entry.value) return false;
                work.emplace_back(&type.args[1], entry.value.get());
            }
        }
        return true;
    }
    if (type.family != "variable") return false;
    if (type.name == "number") return value.index() == kNumber;
    if (type.name == "string") {
        const StringBody* s = std::get_if<StringBody>(&value);
        return s && *s;
    }
    if (type.name == "bool") return value.index() == kBool;
    if (type.name == "time") return value.index() == kTime;
    if (type.name == "file") return value.index() == kFile || value.index() == kNil;
    return false;
}

}  // namespace

Value default_of(const Type& type) {
    if (type.family == "variable") {
        if (type.name == "number") return Number();
        if (type.name == "string") return make_string(std::u16string());
        if (type.name == "bool") return false;
        if (type.name == "time") return Time{0};
    } else if (type.family == "container") {
        if (type.name == "list") return make_list_body({});
        if (type.name == "map") return make_map_body({});
    }
    return Value{};
}

bool matches(const Type& type, const Value& value) {
    std::vector<Check> work;
    if (!shallow_match(type, value, work)) return false;
    while (!work.empty()) {
        Check c = work.back();
        work.pop_back();
        if (!shallow_match(*c.first, *c.second, work)) return false;
    }
    return true;
}

namespace {

// A compare with a word of known length, which compiles to a load and a compare.
template <size_t N>
bool is_word(const std::string& text, const char (&word)[N]) {
    return text.size() == N - 1 && std::memcmp(text.data(), word, N - 1) == 0;
}

}  // namespace

bool fits(const Type& type, const Value& value) {
    if (is_word(type.family, "variable")) {
        if (is_word(type.name, "number")) return value.index() == kNumber;
        if (is_word(type.name, "bool")) return value.index() == kBool;
        if (is_word(type.name, "string")) {
            const StringBody* s = std::get_if<StringBody>(&value);
            return s && *s;
        }
    }
    return matches(type, value);
}

ValueRef default_ref(const Type& type) {
    if (is_word(type.family, "variable")) {
        if (is_word(type.name, "number")) return number_value(0LL);
        if (is_word(type.name, "bool")) return bool_value(false);
    }
    if (type.family.empty()) return nil_value();
    return make_value(default_of(type));
}

const char* suit_name(const SpacesuitInfo* info) {
    return info ? info->name.c_str() : "spacesuit";
}

const char* module_of(const Value& v) {
    static const char* const MODULES[] = {
        nullptr,
        "corvantis.variable.bool",
        "corvantis.variable.number",
        "corvantis.variable.string",
        "corvantis.container.list",
        nullptr,  // an instance answers to its spacesuit
        "corvantis.variable.time",
        "corvantis.variable.file",
        "corvantis.container.map",
    };
    if (const auto* object = std::get_if<std::shared_ptr<Object>>(&v)) {
        return suit_name(*object ? (*object)->suit : nullptr);
    }
    return MODULES[v.index()];
}

}  // namespace corvantis
