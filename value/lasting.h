#pragma once

// Values the evaluator makes at a great rate: the lasting handles of nil, the
// booleans and the small integers, and values whose blocks come from the
// per-thread pool of value/blocks.h.

#include <string>
#include <string_view>

#include "number/number.h"
#include "value/value.h"

namespace corvantis {

// Handles on values that live until the process ends and own nothing, so that
// copying one costs no reference count: nil, the booleans, and integers from
// -256 to 1024.
const ValueRef& nil_value();
const ValueRef& bool_value(bool b);
// The integers with lasting handles.
inline constexpr long long kLastingMin = -256;
inline constexpr long long kLastingMax = 1024;
// Their handles, from kLastingMin up.
const ValueRef* lasting_ints();
// A new value from the evaluator's block pool.
ValueRef pooled(Value value);
// pooled(make_string(text)), built in place.
ValueRef pooled_string(std::u16string text);
// A string value whose text is head, middle and tail one after another,
// written once into a body of the exact size.
ValueRef pooled_text(std::u16string_view head, std::u16string_view middle = {},
                     std::u16string_view tail = {});
// A number value: one of the lasting small integers, or a new value.
ValueRef number_value(const Number& n);
ValueRef number_value(long long v);
// out = number_value(n), built where `out` lies.
void store_number(ValueRef& out, const Number& n);
void store_number(ValueRef& out, long long v);

}  // namespace corvantis
