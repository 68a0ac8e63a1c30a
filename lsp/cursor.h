// What is written at a place in a document: the dotted path or name the place
// is in, as far as the text shows it, whether or not it parses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvantis {

struct Reference {
    // The words of the dotted chain, up to and including the one at the place
    // ("corvantis", "console", "disp"); the last is empty right after a ".".
    std::vector<std::string> parts;
    size_t start = 0;  // byte range of the last word
    size_t end = 0;
    // The chain is the target of a corvantis.include(...).
    bool in_include = false;
};

// With `whole`, the word at `offset` is taken to its end (hover, definition);
// without, it ends at `offset` (completion).
Reference reference_at(std::string_view text, size_t offset, bool whole);

// The dotted path of the words.
std::string joined(const std::vector<std::string>& parts, size_t count);

}  // namespace corvantis
