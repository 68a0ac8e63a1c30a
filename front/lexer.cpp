#include "front/lexer.h"

#include "front/corvantis_string.h"

namespace corvantis {

const TwoChar TWO_CHAR[4] = {
    {unit_of('='), unit_of('='), "=="},
    {unit_of('<'), unit_of('='), "<="},
    {unit_of('>'), unit_of('='), ">="},
    {unit_of('!'), unit_of('='), "!="},
};

namespace {

constexpr char16_t kLineFeed = unit_of('\n');
constexpr char16_t kQuote = unit_of('"');
constexpr char16_t kBackslash = unit_of('\\');
constexpr char16_t kSlash = unit_of('/');
constexpr char16_t kDot = unit_of('.');
constexpr char16_t kUnderscore = unit_of('_');

constexpr const char* kUnterminated = "unterminated string literal";

bool is_letter(char16_t u) {
    return u >= unit_of('a') && u <= unit_of('Z');
}
bool is_digit(char16_t u) {
    return u >= unit_of('0') && u <= unit_of('9');
}
bool is_word_unit(char16_t u) {
    return is_letter(u) || is_digit(u) || u == kUnderscore;
}
bool is_blank(char16_t u) {
    return u == unit_of('\t') || u == unit_of('\r') || u == unit_of(' ');
}

const TwoChar* two_char_at(std::u16string_view units, size_t pos) {
    if (pos + 1 >= units.size()) return nullptr;
    for (const TwoChar& op : TWO_CHAR) {
        if (units[pos] == op.first && units[pos + 1] == op.second) return &op;
    }
    return nullptr;
}

struct LiteralScan {
    size_t stop;          // the closing quotation mark, or where the literal broke off
    bool closed;          // stopped at a closing quotation mark
    uint64_t line_feeds;  // escaped line feeds passed over
};

// Scans a string literal's body from `pos`. A backslash takes the next unit with
// it, so an escaped line feed continues the literal; it still starts a new source
// line, and is counted so that later tokens keep their true line numbers.
LiteralScan scan_literal(std::u16string_view units, size_t pos) {
    const size_t n = units.size();
    uint64_t line_feeds = 0;
    while (pos < n) {
        const char16_t u = units[pos];
        if (u == kQuote) return {pos, true, line_feeds};
        if (u == kLineFeed) break;
        if (u == kBackslash && pos + 1 < n) {
            if (units[pos + 1] == kLineFeed) ++line_feeds;
            pos += 2;
        } else {
            ++pos;
        }
    }
    return {pos, false, line_feeds};
}

Token make_token(TokenKind kind, std::string text, size_t start, size_t end, uint64_t line) {
    Token token;
    token.kind = kind;
    token.text = std::move(text);
    token.start = start;
    token.end = end;
    token.line = line;
    return token;
}

}  // namespace

std::vector<Token> lex(std::string_view bytes) {
    return lex(encode_raw(bytes));
}

std::vector<Token> lex(std::u16string_view units) {
    std::vector<Token> tokens;
    // A rough guess at one token per four units keeps reallocation rare.
    tokens.reserve(units.size() / 4 + 1);
    const size_t n = units.size();
    size_t pos = 0;
    uint64_t line = 1;
    while (pos < n) {
        const char16_t c = units[pos];
        const size_t start = pos;
        if (c == kLineFeed) {
            ++line;
            ++pos;
        } else if (is_blank(c)) {
            ++pos;
        } else if (c == kSlash && pos + 1 < n && units[pos + 1] == kSlash) {
            // The line feed is left for the loop so that the line count sees it.
            while (pos < n && units[pos] != kLineFeed)
                ++pos;
        } else if (is_letter(c) || c == kUnderscore) {
            while (pos < n && is_word_unit(units[pos]))
                ++pos;
            tokens.push_back(make_token(TokenKind::Word, decode(units.substr(start, pos - start)),
                                        start, pos, line));
        } else if (is_digit(c)) {
            while (pos < n && is_digit(units[pos]))
                ++pos;
            if (pos + 1 < n && units[pos] == kDot && is_digit(units[pos + 1])) {
                pos += 1;
                while (pos < n && is_digit(units[pos]))
                    ++pos;
            }
            Token token = make_token(TokenKind::Number, decode(units.substr(start, pos - start)),
                                     start, pos, line);
            Number::parse(token.text, token.number);
            tokens.push_back(std::move(token));
        } else if (c == kQuote) {
            const LiteralScan scan = scan_literal(units, pos + 1);
            pos = scan.stop;
            const uint64_t first_line = line;
            line += scan.line_feeds;
            if (!scan.closed) {
                // Nothing after an unterminated literal can be trusted, so lexing
                // ends here and the parser reports this one error.
                tokens.push_back(
                    make_token(TokenKind::Error, kUnterminated, start, pos, first_line));
                tokens.push_back(make_token(TokenKind::End, "", pos, pos, line));
                return tokens;
            }
            Token token =
                make_token(TokenKind::String, decode(units.substr(start + 1, pos - start - 1)),
                           start, pos + 1, first_line);
            token.value = encode(token.text);
            tokens.push_back(std::move(token));
            ++pos;
        } else if (const TwoChar* op = two_char_at(units, pos)) {
            pos += 2;
            tokens.push_back(make_token(TokenKind::Punct, std::string(op->text), start, pos, line));
        } else {
            ++pos;
            tokens.push_back(
                make_token(TokenKind::Punct, decode(units.substr(start, 1)), start, pos, line));
        }
    }
    tokens.push_back(make_token(TokenKind::End, "", n, n, line));
    return tokens;
}

const char* kind_name(TokenKind kind) {
    switch (kind) {
        case TokenKind::Word:
            return "Word";
        case TokenKind::Number:
            return "Number";
        case TokenKind::String:
            return "String";
        case TokenKind::Punct:
            return "Punct";
        case TokenKind::End:
            return "End";
        case TokenKind::Error:
            return "Error";
    }
    return "?";
}

std::string describe(const Token& token) {
    switch (token.kind) {
        case TokenKind::End:
            return "End";
        case TokenKind::String:
            return "String(" + decode(token.value) + ")";
        default:
            return std::string(kind_name(token.kind)) + "(" + token.text + ")";
    }
}

bool split_punct(std::vector<Token>& tokens, size_t index) {
    if (index >= tokens.size()) return false;
    Token& token = tokens[index];
    if (token.kind != TokenKind::Punct || token.text.size() != 2) return false;
    Token second = token;
    second.text = token.text.substr(1, 1);
    second.start = token.start + 1;
    token.text.resize(1);
    token.end = token.start + 1;
    tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(second));
    return true;
}

Span span_of(const Token& token, uint32_t file) {
    return Span{token.start, token.end, static_cast<uint32_t>(token.line), file};
}

Span span_join(const Span& a, const Span& b) {
    return Span{a.start, b.end, a.line, a.file};
}

namespace {
const std::string kEmpty;
}  // namespace

SourceMap::SourceMap(std::string text, std::string path) {
    add(std::move(text), std::move(path));
}

uint32_t SourceMap::add(std::string text, std::string path) {
    entries_.push_back(Entry{std::move(text), std::move(path)});
    return static_cast<uint32_t>(entries_.size() - 1);
}

const std::string& SourceMap::text(uint32_t id) const {
    return id < entries_.size() ? entries_[id].text : kEmpty;
}

const std::string& SourceMap::path(uint32_t id) const {
    return id < entries_.size() ? entries_[id].path : kEmpty;
}

std::string span_location(const Span& span, const SourceMap& sources) {
    const std::string& path = sources.path(span.file);
    if (path.empty()) return "line " + std::to_string(span.line);
    return path + ":" + std::to_string(span.line);
}

}  // namespace corvantis
