// Turns one error record into the text the user sees: a header line naming the
// problem and its place, then the source line with a caret under the span's
// start. Every result ends in a newline, so a run's errors concatenate as is.
#pragma once

#include <string>

#include "eval/errors.h"
#include "front/ast.h"
#include "front/lexer.h"
#include "resolver/errors.h"

namespace corvantis {

// Parse and load errors: "corvantis: <where>: <message>", then the line under a
// line-number gutter, underlined from the caret to the span's end.
std::string format_error(const ParseError& error, const SourceMap& sources);

// Resolve errors: "corvantis: <message> (<where>)" and a caret block, then the
// note in the same form when there is one.
std::string format_error(const ResolveError& error, const SourceMap& sources);

// Runtime errors: the resolve form without a note.
std::string format_error(const EvalError& error, const SourceMap& sources);

// The span's source line indented by four spaces, and a single caret under its
// start on the next line.
std::string caret_block(const Span& span, const SourceMap& sources);

}  // namespace corvantis
