// One document the editor has open: its latest text and what was made of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lsp/analysis.h"

namespace corvantis {

struct Document {
    std::string uri;
    std::string path;  // "" for a document that is not a file
    std::string text;
    std::vector<size_t> starts;  // line_starts(text)
    int64_t version = 0;
    // Null when the text, or a spaceship it includes, changed since.
    std::shared_ptr<const Analysis> analysis;
    // The canonical paths of the spaceships the last analysis loaded.
    std::set<std::string> spaceships;
    bool published = false;  // the diagnostics of `analysis` have been sent
};

}  // namespace corvantis
