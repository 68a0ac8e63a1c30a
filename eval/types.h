#pragma once

// Declared types meet values: the default of a declared type, whether a value
// fits one, and the module path a value's kind answers to.

#include "front/ast.h"
#include "value/value.h"

namespace corvantis {

// 0, "", false, the epoch, an empty list or map; nil for files, spacesuit types
// and anything else. Only family and name count, not args.
Value default_of(const Type& type);

// Whether `value` may be stored under the declared type; lists and maps are
// checked down to their leaves against their element types.
bool matches(const Type& type, const Value& value);

// default_of as a value; the defaults of number and bool are lasting ones.
ValueRef default_ref(const Type& type);

// matches, with the common scalar types decided without a walk.
bool fits(const Type& type, const Value& value);

// The language module a value answers to; null for nil. An instance gives its
// spacesuit's name.
const char* module_of(const Value& v);
// The spacesuit's name, or "spacesuit" for null.
const char* suit_name(const SpacesuitInfo* info);

}  // namespace corvantis
