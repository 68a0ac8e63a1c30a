/*
 * Checks the conversion between byte offsets in UTF-8 text and positions made of a line and a
 * character. Lines and characters count from zero, and characters count UTF-16 units. Both
 * directions use a table of line starts computed from the same text, so the table must be rebuilt
 * when the text changes.
 */
#include "lsp/positions.h"

#include <gtest/gtest.h>

#include <string>

namespace corvantis {
namespace {

struct Place {
    const char* name;
    std::string text;
    size_t offset;
    uint32_t line;
    uint32_t character;
};

// Each place maps both ways: the offset to the position and back.
TEST(Positions, OffsetsAndPositionsMapThroughTheLinesUtf8) {
    const std::string mixed = "a\xC3\xA9z\n\xF0\x9F\x98\x80x";  // a, e-acute, z; an emoji, x
    // The second line of the mixed text starts at byte 5 and its emoji takes bytes 5 to 8. Offset
    // 9 is therefore character 2, because the emoji counts as two units.
    const Place places[] = {
        {"start", mixed, 0, 0, 0},
        {"after a two-byte character", mixed, 3, 0, 2},
        {"end of the first line", mixed, 4, 0, 3},
        {"start of the second line", mixed, 5, 1, 0},
        {"after a four-byte character: two units", mixed, 9, 1, 2},
        {"end of the text", mixed, 10, 1, 3},
        {"a stray byte is one unit", "\xFFq", 1, 0, 1},
        {"a cut-off sequence is one unit a byte", "\xE2\x82q", 2, 0, 2},
        {"a carriage return is a character of its line", "ab\r\ncd", 3, 0, 3},
        {"an empty last line", "x\n", 2, 1, 0},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        std::vector<size_t> starts = line_starts(p.text);
        Position at = position_of(p.text, starts, p.offset);
        EXPECT_EQ(at.line, p.line);
        EXPECT_EQ(at.character, p.character);
        // The expected position is passed in, not the computed one, so an error in one direction
        // cannot hide an error in the other.
        EXPECT_EQ(offset_of(p.text, starts, Position{p.line, p.character}), p.offset);
    }
}

TEST(Positions, PlacesOutsideTheTextAreClamped) {
    const std::string text = "ab\n\xF0\x9F\x98\x80z\nlast";
    std::vector<size_t> starts = line_starts(text);
    struct Case {
        const char* name;
        Position position;
        size_t offset;
    };
    const Case cases[] = {
        {"past the end of a line: its end, before the newline", {0, 40}, 2},
        {"a line past the last: the end of the text", {9, 0}, text.size()},
        {"inside a surrogate pair: the character's start", {1, 1}, 3},
        {"past the last line's end", {2, 99}, text.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(offset_of(text, starts, c.position), c.offset);
    }
    Position end = position_of(text, starts, text.size() + 100);
    EXPECT_EQ(end.line, 2u);
    EXPECT_EQ(end.character, 4u);
}

}  // namespace
}  // namespace corvantis
