#include "front/lexer.h"

#include "front/corvantis_string.h"
#include "front/memory.h"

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
constexpr char16_t kHash = unit_of('#');
constexpr char16_t kBang = unit_of('!');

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

// The lexer reads units; these give it the units of its input and the text of a
// token. Raw source bytes map one to one onto units, so a token's text is
// exactly the bytes it covers and needs no decoding.
struct ByteInput {
    std::string_view bytes;
    size_t size() const { return bytes.size(); }
    char16_t operator[](size_t i) const {
        return UNIT_OF_BYTE[static_cast<unsigned char>(bytes[i])];
    }
    // `out` is a new token's empty text.
    void text(size_t start, size_t end, std::string& out) const {
        out.append(bytes.data() + start, end - start);
    }
};

struct UnitInput {
    std::u16string_view units;
    size_t size() const { return units.size(); }
    char16_t operator[](size_t i) const { return units[i]; }
    void text(size_t start, size_t end, std::string& out) const {
        out = decode(units.substr(start, end - start));
    }
};

template <typename Input>
const TwoChar* two_char_at(const Input& units, size_t pos) {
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
template <typename Input>
LiteralScan scan_literal(const Input& units, size_t pos) {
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

// The token list of a large source runs to many megabytes; see
// advise_huge_pages.
void reserve_tokens(std::vector<Token>& tokens, size_t count) {
    tokens.reserve(count);
    advise_huge_pages(tokens.data(), tokens.capacity() * sizeof(Token));
}

// A new token at the end of the list, with its position filled in.
Token& add_token(std::vector<Token>& tokens, TokenKind kind, size_t start, size_t end,
                 uint64_t line) {
    if (tokens.size() == tokens.capacity()) reserve_tokens(tokens, tokens.capacity() * 2);
    Token& token = tokens.emplace_back();
    token.kind = kind;
    token.start = start;
    token.end = end;
    token.line = line;
    return token;
}

template <typename Input>
std::vector<Token> lex_input(const Input& units) {
    std::vector<Token> tokens;
    // About one token per four units in ordinary code; the list doubles when a
    // source is denser.
    reserve_tokens(tokens, units.size() / 4 + 1);
    const size_t n = units.size();
    size_t pos = 0;
    uint64_t line = 1;
    // A first line that opens with "#!" names the interpreter of an executable
    // script. It is passed over like a comment: the line feed stays for the loop,
    // so the next line is still line 2.
    if (n >= 2 && units[0] == kHash && units[1] == kBang) {
        while (pos < n && units[pos] != kLineFeed)
            ++pos;
    }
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
            units.text(start, pos, add_token(tokens, TokenKind::Word, start, pos, line).text);
        } else if (is_digit(c)) {
            while (pos < n && is_digit(units[pos]))
                ++pos;
            if (pos + 1 < n && units[pos] == kDot && is_digit(units[pos + 1])) {
                pos += 1;
                while (pos < n && is_digit(units[pos]))
                    ++pos;
            }
            Token& token = add_token(tokens, TokenKind::Number, start, pos, line);
            units.text(start, pos, token.text);
            Number::parse(token.text, token.number);
        } else if (c == kQuote) {
            const LiteralScan scan = scan_literal(units, pos + 1);
            pos = scan.stop;
            const uint64_t first_line = line;
            line += scan.line_feeds;
            if (!scan.closed) {
                // Nothing after an unterminated literal can be trusted, so lexing
                // ends here and the parser reports this one error.
                add_token(tokens, TokenKind::Error, start, pos, first_line).text = kUnterminated;
                add_token(tokens, TokenKind::End, pos, pos, line);
                return tokens;
            }
            Token& token = add_token(tokens, TokenKind::String, start, pos + 1, first_line);
            units.text(start + 1, pos, token.text);
            token.value = encode(token.text);
            ++pos;
        } else if (const TwoChar* op = two_char_at(units, pos)) {
            pos += 2;
            add_token(tokens, TokenKind::Punct, start, pos, line).text = op->text;
        } else {
            ++pos;
            units.text(start, pos, add_token(tokens, TokenKind::Punct, start, pos, line).text);
        }
    }
    add_token(tokens, TokenKind::End, n, n, line);
    return tokens;
}

}  // namespace

std::vector<Token> lex(std::string_view bytes) {
    return lex_input(ByteInput{bytes});
}

std::vector<Token> lex(std::u16string_view units) {
    return lex_input(UnitInput{units});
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
