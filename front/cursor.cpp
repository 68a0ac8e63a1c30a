// The parser's cursor, its error recording and its panic-mode recovery, which
// every grammar routine shares.
#include <pthread.h>

#include <string>
#include <utility>

#include "front/parser.h"

namespace corvantis {

namespace {

// Stack kept free below the deepest parser frame, for whatever the caller and
// the node constructors still need. Sanitizer frames are several times larger.
#if defined(__SANITIZE_ADDRESS__)
constexpr uintptr_t kStackReserve = 1024 * 1024;
#else
constexpr uintptr_t kStackReserve = 256 * 1024;
#endif

// The lowest address this thread's recursion may reach, or 0 when the stack's
// bounds cannot be learned (then only the depth limit guards the recursion).
uintptr_t stack_floor_of_this_thread() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* low = nullptr;
    size_t size = 0;
    int rc = pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    // A stack no larger than the reserve would put the floor at or above its top, and every check
    // would then report it full. Returning 0 leaves such a thread to the depth limit.
    if (rc != 0 || low == nullptr || size <= kStackReserve) return 0;
    return reinterpret_cast<uintptr_t>(low) + kStackReserve;
}

// Below this depth the stack is not worth asking about; learning its bounds
// reads the process's memory map.
constexpr int kShallow = 64;

// The bounds are learned once per parser and describe the thread that asked first, so one parser
// must do all its deep recursion on a single thread. The stack grows downward, hence nearly full
// means a frame address below the floor.
bool stack_nearly_full(Parser& parser) {
    if (!parser.stack_probed) {
        parser.stack_floor = stack_floor_of_this_thread();
        parser.stack_probed = true;
    }
    // The frame address, not a local's: sanitizers may move locals to the heap.
    return parser.stack_floor != 0 &&
           reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < parser.stack_floor;
}

}  // namespace

Parser::Parser(std::vector<Token> list, uint32_t file_id) : tokens(std::move(list)), file(file_id) {
#if !defined(__SANITIZE_ADDRESS__)
    arena = std::make_shared<NodeArena>();
#endif
    // peek and previous fall back to tokens.back(), so the list must never be empty. A list
    // without a final End gets one placed at the last token's end and line, which keeps positions
    // at the end of the text meaningful.
    if (tokens.empty() || tokens.back().kind != TokenKind::End) {
        Token end;
        if (!tokens.empty()) {
            end.start = end.end = tokens.back().end;
            end.line = tokens.back().line;
        }
        tokens.push_back(std::move(end));
    }
}

ExprPtr Parser::new_expr(ExprNode&& node, Span span) {
    if (!arena) return make_expr(std::move(node), span);
    return std::allocate_shared<const Expr>(ArenaAllocator<Expr>(arena), std::move(node), span);
}

StmtPtr Parser::new_stmt(StmtNode&& node, Span span) {
    if (!arena) return make_stmt(std::move(node), span);
    return std::allocate_shared<const Stmt>(ArenaAllocator<Stmt>(arena), std::move(node), span);
}

// Looking past the end yields the last token, so multi-token lookahead needs no bounds checks.
const Token& Parser::peek(size_t k) const {
    size_t i = pos + k;
    return i < tokens.size() ? tokens[i] : tokens.back();
}

const Token& Parser::previous() const {
    if (pos == 0) return tokens.front();
    return pos - 1 < tokens.size() ? tokens[pos - 1] : tokens.back();
}

// An Error token stops the parser exactly as End does; advance refuses to step over either.
bool Parser::at_end() const {
    TokenKind kind = peek().kind;
    return kind == TokenKind::End || kind == TokenKind::Error;
}

// At the end the cursor stays put and the same token comes back. The reference points into tokens,
// which is why callers may keep using it after the cursor has moved.
const Token& Parser::advance() {
    const Token& token = peek();
    if (!at_end()) ++pos;
    return token;
}

bool Parser::is_punct(size_t k, std::string_view text) const {
    const Token& token = peek(k);
    return token.kind == TokenKind::Punct && token.text == text;
}

bool Parser::is_word(size_t k, std::string_view text) const {
    const Token& token = peek(k);
    return token.kind == TokenKind::Word && token.text == text;
}

bool Parser::match_punct(std::string_view text) {
    if (!is_punct(0, text)) return false;
    advance();
    return true;
}

bool Parser::at_language_path(std::string_view word) const {
    return is_word(0, "corvantis") && is_punct(1, ".") && is_word(2, word);
}

bool Parser::at_statement_keyword(std::string_view word) const {
    return at_language_path("statement") && is_punct(3, ".") && is_word(4, word);
}

// Call only after at_statement_keyword has matched: the five tokens are corvantis, ".", statement,
// "." and the keyword.
void Parser::take_statement_keyword() {
    for (int i = 0; i < 5; ++i)
        advance();
}

// A bare corvantis counts as a type only when no "." follows. Otherwise two words on one line are
// read as a type and a name, so "Hull h" matches while "Hull" and "h" on separate lines do not.
bool Parser::at_type() const {
    if (at_language_path("variable") || at_language_path("container")) return true;
    if (is_word(0, "corvantis")) return !is_punct(1, ".");
    return peek(0).kind == TokenKind::Word && peek(1).kind == TokenKind::Word &&
           peek(1).line == peek(0).line;
}

bool Parser::starts_construct() const {
    if (at_type() || is_punct(0, "{")) return true;
    for (std::string_view word : CONSTRUCT_WORDS) {
        if (at_language_path(word)) return true;
    }
    return false;
}

// Covers tokens[start] up to the last token consumed, so call it after the construct has been
// read, not before.
Span Parser::span_from(size_t start) const {
    const Token& first = start < tokens.size() ? tokens[start] : tokens.back();
    return span_join(span_of(first, file), span_of(previous(), file));
}

bool Parser::same_line_as_previous() const {
    return peek().line == previous().line;
}

// The first error sets panic and further ones are dropped until synchronize clears it, so one
// mistake does not produce a string of follow-up messages.
void Parser::error(const Token& token, std::string message) {
    if (panic || halted()) return;
    // "expected ..." at the end of the text points at the last real token.
    const Token& at = token.kind == TokenKind::End && pos > 0 ? previous() : token;
    errors.push_back(ParseError{std::move(message), span_of(at, file)});
    panic = true;
}

bool Parser::expect_punct(std::string_view text, std::string_view context) {
    if (match_punct(text)) return true;
    std::string message = "expected '";
    message += text;
    message += "' ";
    message += context;
    error(peek(), std::move(message));
    return false;
}

std::string Parser::expect_word(std::string_view what) {
    if (peek().kind == TokenKind::Word) return advance().text;
    error(peek(), "expected " + std::string(what));
    return {};
}

// Statements end at a line break, a "}" or the end of the tokens. The offending token is reported
// but not consumed; skipping it is left to synchronize.
void Parser::expect_statement_end() {
    const Token& token = peek();
    if (at_end() || is_punct(0, "}") || token.line != previous().line) return;
    error(token, "unexpected " + describe(token) + " after the end of a statement");
}

// Skips to a "}" or to a construct that begins on another line than the last consumed token. It
// consumes neither, so the enclosing loop sees the brace itself, and it may return without moving
// at all; callers compare pos to guarantee progress.
void Parser::synchronize() {
    panic = false;
    if (at_end()) return;
    uint64_t line = previous().line;
    while (!at_end()) {
        if (is_punct(0, "}")) return;
        if (peek().line != line && starts_construct()) return;
        ++pos;
    }
}

// Each success must be paired with one decrement of the same counter, as parse_prefixed does by
// subtracting its operator count. A refusal leaves the counter alone and sets too_deep, after
// which every later call fails too and the recursion unwinds.
bool Parser::enter(int& depth, const char* what) {
    if (too_deep) return false;
    if (depth >= kMaxNesting || (depth >= kShallow && stack_nearly_full(*this))) {
        // Reported before panic is set below, since error ignores anything that arrives during
        // panic.
        error(peek(), std::string(what) + " nests deeper than the parser can follow (" +
                          std::to_string(kMaxNesting) + ")");
        too_deep = true;
        panic = true;
        return false;
    }
    ++depth;
    return true;
}

}  // namespace corvantis
