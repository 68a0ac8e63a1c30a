/*
 * Converts between byte offsets in UTF-8 text and line and character positions, where characters
 * are counted in UTF-16 units. Both directions use the table of line starts to reach the line,
 * then step through it one character at a time with the same counting rule. The table must come
 * from the same text.
 */
#include "lsp/positions.h"

#include <algorithm>

namespace corvantis {
namespace {

// The length of the valid UTF-8 sequence at `at`, or 0 when none starts there.
size_t sequence_length(std::string_view text, size_t at) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    size_t length = 0;
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not valid.
    unsigned char second = byte(at + 1);
    if (lead == 0xE0 && second < 0xA0) return 0;
    if (lead == 0xED && second >= 0xA0) return 0;
    if (lead == 0xF0 && second < 0x90) return 0;
    if (lead == 0xF4 && second >= 0x90) return 0;
    return length;
}

// Steps over one character from `at`, adding its UTF-16 units to `units`.
size_t step(std::string_view text, size_t at, uint32_t& units) {
    size_t length = sequence_length(text, at);
    // An invalid byte counts as one unit and one byte, so a walk always moves forward.
    if (length == 0) {
        units += 1;
        return at + 1;
    }
    units += length == 4 ? 2 : 1;
    return at + length;
}

size_t line_end(std::string_view text, const std::vector<size_t>& starts, size_t line) {
    // This is the offset of the line's "\n"; a "\r" before it still belongs to the line.
    if (line + 1 < starts.size()) return starts[line + 1] - 1;
    return text.size();
}

}  // namespace

std::vector<size_t> line_starts(std::string_view text) {
    std::vector<size_t> starts{0};
    for (size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1))
        starts.push_back(i + 1);
    return starts;
}

Position position_of(std::string_view text, const std::vector<size_t>& starts, size_t offset) {
    offset = std::min(offset, text.size());
    // The line is the last one starting at or before the offset. With starts 0, 4, 9 and offset 4,
    // upper_bound gives index 2, so the line is 1. The leading 0 in the table keeps the
    // subtraction from wrapping.
    size_t line = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                      starts.begin()) -
                  1;
    Position p;
    p.line = static_cast<uint32_t>(line);
    size_t at = starts[line];
    while (at < offset)
        at = step(text, at, p.character);
    return p;
}

size_t offset_of(std::string_view text, const std::vector<size_t>& starts, Position position) {
    if (position.line >= starts.size()) return text.size();
    size_t at = starts[position.line];
    size_t end = line_end(text, starts, position.line);
    uint32_t units = 0;
    while (at < end && units < position.character) {
        // For "a" followed by a four-byte character and position 2, the first step gives 1 unit
        // and the second 3, so the result stays at byte 1.
        size_t next = step(text, at, units);
        // A position inside a surrogate pair falls on the character's start.
        if (units > position.character) break;
        at = next;
    }
    return std::min(at, end);
}

}  // namespace corvantis
