// The record of one runtime error: the complete message and where it points.
// Rendering is format_error's.
#pragma once

#include <string>

#include "front/lexer.h"

namespace corvantis {

struct EvalError {
    std::string message;
    Span span;
};

}  // namespace corvantis
