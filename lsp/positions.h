// Places in a source text as an editor names them. Source offsets count bytes;
// the protocol counts lines from 0 and, within a line, UTF-16 code units of the
// line's text read as UTF-8. A byte that does not start or continue a valid
// UTF-8 sequence counts as one unit, as an editor shows it as one replacement
// character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace corvantis {

struct Position {
    uint32_t line = 0;
    uint32_t character = 0;  // UTF-16 code units from the line start
};

// Byte offset of the start of every line: 0 first, then one past each "\n".
std::vector<size_t> line_starts(std::string_view text);

// The position of a byte offset; an offset past the end is taken as the end.
Position position_of(std::string_view text, const std::vector<size_t>& starts, size_t offset);

// The byte offset of a position; a line past the last is the end of the text,
// a character past the end of its line is the line's end (before its "\n").
size_t offset_of(std::string_view text, const std::vector<size_t>& starts, Position position);

}  // namespace corvantis
