/*
 * Translates between source bytes and text code. Encoding loads one unit per byte from
 * UNIT_OF_BYTE, and the escape-aware form also folds a backslash sequence into a single unit.
 * Decoding sorts units by range and turns ordinary ones back into bytes through a reverse table
 * built at compile time. Host placeholders travel through the program as plain units and are
 * looked up only on decoding, so the same text can decode differently at two moments.
 */
#include "front/corvantis_string.h"

#include <array>

#include "runtime/system.h"

namespace corvantis {

namespace {

// Unit -> byte for the alphabet and punctuation (units 1-94); 0 marks the
// units that are not a single fixed byte.
constexpr std::array<char, 95> make_bytes() {
    std::array<char, 95> bytes{};
    for (int b = 0; b < 256; ++b) {
        char16_t unit = UNIT_OF_BYTE[b];
        // Raw units start at 0x8000 and fail this bound, leaving their bytes out of the table. 'a'
        // (byte 97) has unit 1, so bytes[1] becomes 'a'.
        if (unit < bytes.size()) bytes[unit] = static_cast<char>(b);
    }
    return bytes;
}

constexpr std::array<char, 95> BYTES = make_bytes();

}  // namespace

std::u16string encode_raw(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out.push_back(UNIT_OF_BYTE[static_cast<unsigned char>(c)]);
    return out;
}

std::u16string encode(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        char c = bytes[i++];
        if (c == '\\') {
            std::string_view rest = bytes.substr(i);
            const Escape* hit = nullptr;
            for (const Escape& escape : ESCAPES) {
                if (rest.starts_with(escape.name)) {
                    hit = &escape;
                    break;
                }
            }
            // i is already past the backslash, so only the name is skipped: the five bytes of
            // \home become the one unit 95. Without a hit the backslash encodes as itself, and \q
            // stays two units.
            if (hit != nullptr) {
                out.push_back(hit->unit);
                i += hit->name.size();
                continue;
            }
        }
        out.push_back(UNIT_OF_BYTE[static_cast<unsigned char>(c)]);
    }
    return out;
}

std::string decode(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t unit : text) {
        if (unit == 0) continue;
        if (unit < kHomeUnit) {
            out.push_back(BYTES[unit]);
            continue;
        }
        if (unit >= kRawBase && unit < kRawBase + 256) {
            out.push_back(static_cast<char>(unit - kRawBase));
            continue;
        }
        switch (unit) {
            case kHomeUnit:
                out += home_dir();
                break;
            case kUserUnit:
                out += username();
                break;
            case kThreadsUnit:
                out += std::to_string(hardware_threads());
                break;
            case kMemTotalUnit:
                out += std::to_string(mem_total_mb());
                break;
            case kMemUsedUnit:
                out += std::to_string(mem_used_mb());
                break;
            case kCwdUnit:
                out += cwd();
                break;
            default:
                out.push_back('?');
                break;
        }
    }
    return out;
}

}  // namespace corvantis
