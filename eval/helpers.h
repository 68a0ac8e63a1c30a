#pragma once

// Value-level rules the evaluator leans on everywhere: equality, integer
// indices, slice ranges, the byte accounting behind .size(), and the wording
// of a refused map change.

#include <cstdint>
#include <string>
#include <string_view>

#include "value/maps.h"
#include "value/value.h"

namespace corvantis {

// True with `out` set when v is a number holding an integer in the signed 64-bit
// range; false for every other kind and for fractions.
bool as_index(const Value& v, long long& out);

// Turns slice bounds into a half-open range with 0 <= lo <= hi <= n; negative
// bounds count from the end, and a reversed range becomes empty at lo.
void clamp_range(long long& lo, long long& hi, long long n);

// Structural equality for strings, lists and maps (maps ignore entry order),
// numeric equality for numbers (1.50 equals 1.5), identity for instances and
// files. Different kinds are never equal.
bool value_equals(const Value& a, const Value& b);

// The byte count .size() reports: 40 per Value met plus what each body adds the
// first time the walk meets it. An empty ref counts 0.
int64_t value_bytes(const ValueRef& ref);

// "corvantis.container.map.<method> wants a corvantis.variable.string or
// corvantis.variable.number key, got <display text>"; an empty key shows as nil.
std::string key_type_error(std::string_view method, const Value& key);
std::string key_type_error(std::string_view method, const ValueRef& key);

// The message for a change to a map that `method` ("set" or "remove") asked
// for and a map body refused with `fault`.
std::string map_fault_message(MapFault fault, std::string_view method, const ValueRef& key);

}  // namespace corvantis
