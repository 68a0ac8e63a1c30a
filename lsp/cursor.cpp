/*
 * Finds the dotted chain of words at an offset by scanning the raw text backwards, so it needs no
 * tokens and works on a half-typed line. reference_at collects the words from last to first,
 * reverses them, and then looks at what stands before the chain to tell whether it is inside an
 * include. joined turns leading words back into a dotted path.
 */
#include "lsp/cursor.h"

#include <algorithm>
#include <cctype>

namespace corvantis {
namespace {

bool is_ident(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

}  // namespace

Reference reference_at(std::string_view text, size_t offset, bool whole) {
    offset = std::min(offset, text.size());
    Reference r;
    size_t start = offset;
    while (start > 0 && is_ident(text[start - 1]))
        --start;
    size_t end = offset;
    if (whole) {
        while (end < text.size() && is_ident(text[end]))
            ++end;
    }
    r.start = start;
    r.end = end;
    // Added even when empty, so `parts` has at least one entry: right after `a.` it holds `a` and
    // an empty word.
    r.parts.emplace_back(text.substr(start, end - start));
    // Earlier words of the chain, each before a ".".
    size_t at = start;
    while (at > 0 && text[at - 1] == '.') {
        size_t word_end = at - 1;
        size_t word_start = word_end;
        while (word_start > 0 && is_ident(text[word_start - 1]))
            --word_start;
        // In `f().x` no word touches the dot, so the chain is just `x`.
        if (word_start == word_end) break;
        r.parts.emplace_back(text.substr(word_start, word_end - word_start));
        at = word_start;
    }
    std::reverse(r.parts.begin(), r.parts.end());
    size_t before = at;
    while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t'))
        --before;
    constexpr std::string_view kInclude = "corvantis.include(";
    r.in_include = before >= kInclude.size() &&
                   text.substr(before - kInclude.size(), kInclude.size()) == kInclude;
    return r;
}

std::string joined(const std::vector<std::string>& parts, size_t count) {
    std::string out;
    for (size_t i = 0; i < count && i < parts.size(); ++i) {
        if (i > 0) out += '.';
        out += parts[i];
    }
    return out;
}

}  // namespace corvantis
