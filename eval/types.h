#pragma once

// Declared types meet values: the default of a declared type and whether a value
// fits one.

#include "front/ast.h"
#include "value/value.h"

namespace corvantis {

// 0, "", false, the epoch, an empty list or map; nil for files, spacesuit types
// and anything else. Only family and name count, not args.
Value default_of(const Type& type);

// Whether `value` may be stored under the declared type; lists and maps are
// checked down to their leaves against their element types.
bool matches(const Type& type, const Value& value);

}  // namespace corvantis
