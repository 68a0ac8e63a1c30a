// The record of one resolver diagnostic. A note points at a second place that
// explains the first (an earlier declaration, say); rendering is format_error's.
#pragma once

#include <string>

#include "front/lexer.h"

namespace corvantis {

struct ResolveError {
    std::string message;
    Span span;
    std::string note;  // empty when there is none
    Span note_span;    // a default Span when there is no note
};

}  // namespace corvantis
