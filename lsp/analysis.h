// One document taken as far as a run takes a file before evaluating it: loaded
// with every spaceship it includes, parsed, and resolved when it parsed. The
// problems are the ones a run would report, in its words.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "front/loader.h"

namespace corvantis {

struct Problem {
    std::string message;
    Span span;         // where the problem is, in whichever source it is
    Span shown_at;     // where the document shows it: `span`, or for a problem
                       // inside a spaceship the include of the document that
                       // brought the spaceship in
    std::string note;  // empty when there is none
    Span note_span;
};

struct Analysis {
    LoadResult loaded;              // the document is source 0
    std::vector<Problem> problems;  // parse errors, or else resolve errors
};

// `open` holds the texts of the documents an editor has open; the spaceships
// among them are read from there rather than from their files.
std::shared_ptr<const Analysis> analyze(std::string text, const std::string& path,
                                        const OpenTexts& open);

}  // namespace corvantis
