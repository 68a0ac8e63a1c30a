#include "driver/diagnostics.h"

#include <algorithm>
#include <string_view>

namespace corvantis {
namespace {

// The source line a span starts on, found by offset. Odd spans never fail: an
// unknown file gives an empty text, and a start past the end is clamped to it.
struct SourceLine {
    std::string_view text;  // without its newline; a carriage return stays
    uint64_t column = 0;    // bytes from the line start to the clamped start
};

SourceLine line_of(const Span& span, const SourceMap& sources) {
    std::string_view text = sources.text(span.file);
    size_t at = static_cast<size_t>(std::min<uint64_t>(span.start, text.size()));
    size_t start = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    return {text.substr(start, end - start), at - start};
}

std::string header(const std::string& message, const Span& span, const SourceMap& sources) {
    return "corvantis: " + message + " (" + span_location(span, sources) + ")\n";
}

}  // namespace

std::string caret_block(const Span& span, const SourceMap& sources) {
    SourceLine line = line_of(span, sources);
    std::string out = "    ";
    out += line.text;
    out += "\n    ";
    out.append(line.column, ' ');
    out += "^\n";
    return out;
}

std::string format_error(const ParseError& error, const SourceMap& sources) {
    const Span& span = error.span;
    SourceLine line = line_of(span, sources);
    std::string number = std::to_string(span.line);
    uint64_t column = std::min<uint64_t>(line.column, line.text.size());

    std::string out = "corvantis: " + span_location(span, sources) + ": " + error.message + "\n";
    out += " " + number + " | ";
    out += line.text;
    out += "\n ";
    out.append(number.size(), ' ');
    out += " | ";
    out.append(column, ' ');
    out += "^";
    if (span.end > span.start && span.end - span.start >= 2) {
        out.append(std::min<uint64_t>(span.end - span.start - 1, line.text.size() - column), '~');
    }
    out += "\n";
    return out;
}

std::string format_error(const ResolveError& error, const SourceMap& sources) {
    std::string out = header(error.message, error.span, sources) + caret_block(error.span, sources);
    if (!error.note.empty()) {
        out += header(error.note, error.note_span, sources) + caret_block(error.note_span, sources);
    }
    return out;
}

std::string format_error(const EvalError& error, const SourceMap& sources) {
    return header(error.message, error.span, sources) + caret_block(error.span, sources);
}

}  // namespace corvantis
