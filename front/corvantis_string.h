// The text code: every text value is a std::u16string of 16-bit units in the
// system's own numbering, one unit per source byte, so lengths, indices and
// offsets in text code count bytes.
//
//   0            nothing (decodes to no bytes)
//   1-26         "a"-"z"
//   27-52        "A"-"Z"
//   53-62        "0"-"9"
//   63-94        the punctuation marks of PUNCT, in table order
//   95-100       host placeholders, expanded only when text is decoded
//   0x8000+b     any other byte b, unchanged
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvantis {

// Host placeholder units; each expands to a host fact at decode time.
inline constexpr char16_t kHomeUnit = 95;
inline constexpr char16_t kUserUnit = 96;
inline constexpr char16_t kThreadsUnit = 97;
inline constexpr char16_t kMemTotalUnit = 98;
inline constexpr char16_t kMemUsedUnit = 99;
inline constexpr char16_t kCwdUnit = 100;

inline constexpr char16_t kPunctBase = 63;
inline constexpr char16_t kRawBase = 0x8000;

// The 32 punctuation characters; a character's unit is kPunctBase + its index.
inline constexpr std::string_view PUNCT = "!@#$%^&*()-_=+[{]}\\|;:'\",<.>/?`~";

// The unit of one byte, without escapes.
constexpr char16_t unit_of(unsigned char byte) {
    if (byte >= 'a' && byte <= 'z') return static_cast<char16_t>(byte - 'a' + 1);
    if (byte >= 'A' && byte <= 'Z') return static_cast<char16_t>(byte - 'A' + 27);
    if (byte >= '0' && byte <= '9') return static_cast<char16_t>(byte - '0' + 53);
    size_t at = PUNCT.find(static_cast<char>(byte));
    if (at != std::string_view::npos) return static_cast<char16_t>(kPunctBase + at);
    return static_cast<char16_t>(kRawBase + byte);
}

// unit_of for every byte, so encoding is one table load per byte.
inline constexpr std::array<char16_t, 256> UNIT_OF_BYTE = [] {
    std::array<char16_t, 256> units{};
    for (int b = 0; b < 256; ++b)
        units[b] = unit_of(static_cast<unsigned char>(b));
    return units;
}();

struct Escape {
    std::string_view name;  // the text after the backslash
    char16_t unit;
};

// Tried in order: the first name the text after a backslash starts with wins,
// which is why the long names come before the one-letter ones ("\\threads" is
// the thread count, not a tab followed by "hreads").
inline constexpr Escape ESCAPES[] = {
    {"memtotal", kMemTotalUnit}, {"memused", kMemUsedUnit}, {"threads", kThreadsUnit},
    {"home", kHomeUnit},         {"user", kUserUnit},       {"void", 0},
    {"cwd", kCwdUnit},           {"n", unit_of('\n')},      {"t", unit_of('\t')},
    {"r", unit_of('\r')},        {"\\", unit_of('\\')},     {"\"", unit_of('"')},
};

// Bytes to text code, one unit per byte, no escapes.
std::u16string encode_raw(std::string_view bytes);

// Bytes to text code with the backslash escapes of ESCAPES applied.
std::u16string encode(std::string_view bytes);

// Text code to bytes; placeholders expand to the host's facts at this moment
// and units outside every range become "?".
std::string decode(std::u16string_view text);

}  // namespace corvantis
