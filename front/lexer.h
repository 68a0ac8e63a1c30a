// Tokens, source ranges and the registry of loaded source texts. The lexer works
// on the text code of a source, so every offset is a code-unit offset, which is
// also a byte offset into the source file.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "number/number.h"

namespace corvantis {

enum class TokenKind : int {
    Word = 0,
    Number = 1,
    String = 2,
    Punct = 3,
    End = 4,
    Error = 5,
};

struct Token {
    TokenKind kind = TokenKind::End;
    // Word, Number, Punct: the source characters. String: the characters between
    // the quotation marks as written. Error: the message. End: empty.
    std::string text;
    std::u16string value;  // String only: encode(text)
    Number number;         // Number only: Number::parse(text)
    uint64_t start = 0;
    uint64_t end = 0;  // exclusive
    uint64_t line = 1;
};

struct TwoChar {
    char16_t first;
    char16_t second;
    std::string_view text;
};

// The two-character operators; the second unit is always "=".
extern const TwoChar TWO_CHAR[4];

struct Span {
    uint64_t start = 0;
    uint64_t end = 0;  // exclusive
    uint32_t line = 1;
    uint32_t file = 0;  // SourceMap id
};

// Every source text registered during one load. Entries only grow, so ids and
// references stay valid as long as the map lives.
class SourceMap {
  public:
    struct Entry {
        std::string text;  // the bytes exactly as read
        std::string path;  // empty for a prompt line
    };

    SourceMap() = default;
    SourceMap(std::string text, std::string path);

    uint32_t add(std::string text, std::string path);
    // An unknown id gives an empty string rather than an error.
    const std::string& text(uint32_t id) const;
    const std::string& path(uint32_t id) const;
    size_t size() const { return entries_.size(); }

  private:
    // A deque, so that adding an entry never moves the ones before it: callers
    // keep references from text() and path() while later files are loaded.
    std::deque<Entry> entries_;
};

std::vector<Token> lex(std::string_view bytes);
std::vector<Token> lex(std::u16string_view units);

const char* kind_name(TokenKind kind);
std::string describe(const Token& token);
bool split_punct(std::vector<Token>& tokens, size_t index);

Span span_of(const Token& token, uint32_t file);
Span span_join(const Span& a, const Span& b);
std::string span_location(const Span& span, const SourceMap& sources);

}  // namespace corvantis
