// The recursive-descent parser over the tokens of one source text. Private to
// front/: everything outside uses `parse` from front/ast.h.
//
// Invariants:
// - `tokens` is never empty and ends with exactly one End token; `pos` never
//   passes it, so every token access is valid.
// - While `panic` is set no error is recorded, so one malformed construct gives
//   one message; the statement-level loops clear it with `synchronize`.
// - Once `too_deep` is set the parse is abandoned: no further error is recorded
//   and every loop stops, so the nesting error is the last word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "front/ast.h"
#include "front/lexer.h"
#include "front/memory.h"

namespace corvantis {

// At most this many errors are recorded per parse.
inline constexpr size_t kMaxParseErrors = 32;

// Deepest nesting the parser follows, counted separately for expressions
// (groups, call and index brackets, prefix operators), blocks (with else-if
// links) and generic type arguments; an expression never holds a block, so the
// counts stack up only as blocks around expressions. Above the resolver's own
// limit, so that a program nested just past that limit gets the resolver's
// message, and far enough below the stack's capacity that the recursion always
// unwinds cleanly; a check of the remaining stack backs it up on small stacks.
inline constexpr int kMaxNesting = 3000;

class Parser {
  public:
    Parser(std::vector<Token> tokens, uint32_t file);

    ParseResult run();

    // ---- cursor (cursor.cpp) ----
    const Token& peek(size_t k = 0) const;
    const Token& previous() const;
    bool at_end() const;
    const Token& advance();
    bool is_punct(size_t k, std::string_view text) const;
    bool is_word(size_t k, std::string_view text) const;
    bool match_punct(std::string_view text);
    bool at_language_path(std::string_view word) const;
    bool at_statement_keyword(std::string_view word) const;
    void take_statement_keyword();
    bool at_type() const;
    bool starts_construct() const;
    Span span_from(size_t start) const;
    // Whether the current token starts on the line of the token before it.
    bool same_line_as_previous() const;

    // ---- reporting (cursor.cpp) ----
    void error(const Token& token, std::string message);
    bool expect_punct(std::string_view text, std::string_view context);
    std::string expect_word(std::string_view what);
    void expect_statement_end();
    void synchronize();
    // Counts one level on `depth`; when that is one too many, records "<what>
    // nests deeper than the parser can follow (N)" at the current token,
    // abandons the parse and returns false.
    bool enter(int& depth, const char* what);
    // Whether the loops must stop: the error limit is reached or the parse was
    // abandoned for nesting too deep.
    bool halted() const { return errors.size() >= kMaxParseErrors || too_deep; }

    // New tree nodes, from the parse's arena when it has one.
    ExprPtr new_expr(ExprNode&& node, Span span);
    StmtPtr new_stmt(StmtNode&& node, Span span);

    // ---- types (types.cpp) ----
    Type parse_type();
    [[gnu::noinline]] bool check_type_family(const std::string& family);

    // ---- expressions (expr.cpp) ----
    ExprPtr parse_expression(int min_precedence);
    ExprPtr parse_unary();
    ExprPtr parse_postfix();
    ExprPtr parse_primary();
    ExprPtr parse_subscript(ExprPtr&& object, size_t start);
    // Expressions separated by "," up to (not including) the closing token;
    // false when one of them failed.
    bool parse_arguments(std::string_view close, std::vector<ExprPtr>& args);
    bool at_unary_op() const;
    // The pieces of the routines above kept out of their stack frames.
    ExprPtr parse_prefixed();
    [[gnu::noinline]] ExprPtr parse_atom();
    [[gnu::noinline]] ExprPtr finish_member(ExprPtr&& object, size_t start);
    ExprPtr finish_call(ExprPtr&& callee, size_t start);
    [[gnu::noinline]] ExprPtr make_binary(size_t op, ExprPtr&& left, ExprPtr&& right);
    [[gnu::noinline]] ExprPtr make_unary(size_t op, ExprPtr&& operand);
    [[gnu::noinline]] ExprPtr make_call(ExprPtr&& callee, std::vector<ExprPtr>&& args,
                                        size_t start);
    [[gnu::noinline]] ExprPtr make_subscript(ExprPtr&& object, ExprPtr&& low, ExprPtr&& high,
                                             bool slice, size_t start);

    // ---- statements (stmt.cpp) ----
    StmtPtr parse_statement();
    StmtPtr parse_block();
    StmtPtr parse_if();
    StmtPtr parse_while();
    StmtPtr parse_for();
    StmtPtr parse_return();
    StmtPtr parse_simple_statement();
    [[gnu::noinline]] StmtPtr make_block(std::vector<StmtPtr>&& stmts, size_t start);
    [[gnu::noinline]] StmtPtr make_control(StmtNode&& node, size_t start);

    // ---- declarations (decl.cpp) ----
    Include parse_include();
    Capsule parse_capsule();
    void parse_signature(Capsule& capsule, bool allow_returns);
    Spacesuit parse_spacesuit();
    void parse_access_block(Spacesuit& suit);
    void parse_suit_member(Spacesuit& suit, Access access);

    std::vector<Token> tokens;
    uint32_t file = 0;
    size_t pos = 0;
    std::vector<ParseError> errors;
    bool panic = false;

    // Nesting bookkeeping (cursor.cpp): the current depths, whether the parse
    // was abandoned, and the lowest stack address the recursion may reach
    // (learned on the first deep nesting; 0 when unknown).
    int expr_depth = 0;
    int block_depth = 0;
    int type_depth = 0;
    bool too_deep = false;
    bool stack_probed = false;
    uintptr_t stack_floor = 0;

    // Where the nodes of this parse live; empty when each node is allocated
    // on its own (under AddressSanitizer, so that it still sees every node).
    std::shared_ptr<NodeArena> arena;
};

// Parser::enter for as long as it lives; false when the level was refused.
class Nesting {
  public:
    Nesting(Parser& parser, int& depth, const char* what)
        : depth_(depth), entered_(parser.enter(depth, what)) {}
    ~Nesting() {
        if (entered_) --depth_;
    }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    explicit operator bool() const { return entered_; }

  private:
    int& depth_;
    bool entered_;
};

}  // namespace corvantis
