// Short builders for values in tests.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "front/ast.h"
#include "front/corvantis_string.h"
#include "value/maps.h"
#include "value/value.h"

namespace corvantis::test {

inline ValueRef str(std::string_view bytes) {
    return make_value(encode_raw(bytes));
}

// A fresh number value parsed from literal text (never a shared constant).
inline ValueRef num(std::string_view text) {
    Number n;
    if (!Number::parse(text, n)) return {};
    return make_value(Value(n));
}

inline ValueRef list(std::initializer_list<ValueRef> items) {
    return make_value(std::vector<ValueRef>(items));
}

// Pairs are added in order through map_with, as the set method does.
inline ValueRef map(std::initializer_list<std::pair<ValueRef, ValueRef>> pairs) {
    MapBody body;
    for (const auto& [key, value] : pairs) {
        MapBody next;
        MapFault fault = MapFault::kNone;
        if (!map_with(body, key, value, next, fault)) return {};
        body = std::move(next);
    }
    return make_value(std::move(body));
}

inline Type type(std::string family, std::string name, std::vector<Type> args = {}) {
    return Type{std::move(family), std::move(name), std::move(args), Span{}};
}

inline Type number_type() {
    return type("variable", "number");
}
inline Type string_type() {
    return type("variable", "string");
}
inline Type list_of(Type element) {
    return type("container", "list", {std::move(element)});
}
inline Type map_of(Type key, Type value) {
    return type("container", "map", {std::move(key), std::move(value)});
}

}  // namespace corvantis::test
