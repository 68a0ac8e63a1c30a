#pragma once

// Display text of values and the layout of a list as lines (a file table when
// some element names an existing path).

#include <string>
#include <vector>

#include "value/value.h"

namespace corvantis {

// The one-line display text of each kind (UTF-8). Strings are never quoted.
struct ValuePrinter {
    std::string operator()(std::monostate) const;
    std::string operator()(bool b) const;
    std::string operator()(const Number& n) const;
    std::string operator()(const StringBody& s) const;
    std::string operator()(const ListBody& l) const;
    std::string operator()(const std::shared_ptr<Object>& o) const;
    std::string operator()(const Time& t) const;
    std::string operator()(const std::shared_ptr<FileHandle>& f) const;
    std::string operator()(const MapRef& m) const;
};

// A value's display text: the ValuePrinter's text for its kind.
std::string to_string(const Value& v);

// Time text: 1970-01-01T00:00:00.000000000Z; "<count>ns" when the year cannot be
// broken down.
std::string time_text(int64_t nanoseconds);

// One line per element, each ending in "\n"; when any element names an existing
// path (relative to the current directory) the lines form a file table with kind,
// permissions, size, lines and date columns. Empty input gives "".
std::string list_lines(const std::vector<ValueRef>& items);

}  // namespace corvantis
