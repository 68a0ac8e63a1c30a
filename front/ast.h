// The syntax tree. Expressions and statements are one struct each: a variant of
// node alternatives plus a span, held through shared pointers to const. Nodes are
// immutable once the parser has built them; the only exception is the `slot` of
// `Name` and `VarDecl`, which the resolver fills in through a const pointer and
// is therefore declared mutable.
//
// The order of the alternatives in `ExprNode`, `StmtNode`, `SuitMember` and
// `Item` is part of the contract: later phases switch on `index()`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "front/lexer.h"
#include "number/number.h"

namespace corvantis {

struct Expr;
struct Stmt;
using ExprPtr = std::shared_ptr<const Expr>;
using StmtPtr = std::shared_ptr<const Stmt>;

// ---- expressions ---------------------------------------------------------

struct NumberLit {
    Number value;
    std::string text;  // as written
};

struct StringLit {
    std::u16string value;  // text code, escapes applied
    std::string text;      // between the quotation marks, as written
};

// The root word `corvantis` on its own.
struct CorvantisLit {};

struct Name {
    std::string name;
    mutable int32_t slot = -1;  // resolution code, written by the resolver
};

struct Member {
    ExprPtr object;
    std::string member;
};

struct Call {
    ExprPtr callee;
    std::vector<ExprPtr> args;
};

struct Index {
    ExprPtr object;
    ExprPtr index;
};

struct Slice {
    ExprPtr object;
    ExprPtr from;  // may be empty
    ExprPtr to;    // may be empty
};

struct Unary {
    std::string op;  // "-" or "!"
    ExprPtr operand;
};

struct Binary {
    std::string op;
    ExprPtr left;
    ExprPtr right;
};

struct DurationLit {
    Number value;      // nanoseconds: the written number x 1 000 000
    std::string text;  // the number as written followed by "ms"
};

using ExprNode = std::variant<NumberLit, StringLit, CorvantisLit, Name, Member, Call, Index, Slice,
                              Unary, Binary, DurationLit>;

struct Expr {
    ExprNode node;
    Span span;
    // Spelled out because older compilers cannot build an aggregate from
    // parentheses, which make_shared needs.
    Expr(ExprNode node, Span span) : node(std::move(node)), span(span) {}
    // Releases the subtree without recursing, so that no chain is too deep to
    // free (see ast.cpp).
    ~Expr();
};

// ---- types ---------------------------------------------------------------

// A declared type. `family` is "variable" or "container" for a rooted type path
// (or whatever other word was written there), empty for a spacesuit type and for
// the bare root type, whose `name` is empty too.
struct Type {
    std::string family;
    std::string name;
    std::vector<Type> args;
    Span span;
};

// ---- statements ----------------------------------------------------------

struct VarDecl {
    Type type;
    std::string name;
    ExprPtr init;               // may be empty; a Call for constructor arguments
    mutable int32_t slot = -1;  // frame slot, written by the resolver
};

struct Assign {
    ExprPtr target;
    ExprPtr value;
};

struct ExprStmt {
    ExprPtr expr;
};

struct Return {
    ExprPtr value;  // may be empty
};

struct Block {
    std::vector<StmtPtr> stmts;
};

struct If {
    ExprPtr cond;
    StmtPtr then_block;   // a Block
    StmtPtr else_branch;  // may be empty; a Block or an If
};

struct While {
    ExprPtr cond;
    StmtPtr body;  // a Block
};

struct For {
    StmtPtr init;  // may be empty; VarDecl, Assign or ExprStmt
    ExprPtr cond;  // may be empty
    StmtPtr step;  // may be empty; VarDecl, Assign or ExprStmt
    StmtPtr body;  // a Block
};

using StmtNode = std::variant<VarDecl, Assign, ExprStmt, Return, Block, If, While, For>;

struct Stmt {
    StmtNode node;
    Span span;
    Stmt(StmtNode node, Span span) : node(std::move(node)), span(span) {}  // as Expr
    ~Stmt();                                                               // as ~Expr
};

// ---- declarations --------------------------------------------------------

struct Include {
    ExprPtr target;  // empty when it failed to parse
    Span span;
};

struct Param {
    Type type;
    std::string name;
    Span span;
};

struct Capsule {
    bool rooted = false;  // written corvantis.<name>
    std::string name;     // without the root
    std::vector<Param> params;
    std::optional<Type> returns;
    StmtPtr body;  // the Block; empty when it failed to parse
    Span span;
};

enum class Access : int { Protected = 0, Public = 1 };

struct Field {
    Access access = Access::Protected;
    Type type;
    std::string name;
    ExprPtr init;  // may be empty
    Span span;
};

struct Method {
    Access access = Access::Protected;
    bool is_constructor = false;
    Capsule capsule;
};

using SuitMember = std::variant<Field, Method>;

struct Spacesuit {
    std::string name;
    std::string super_name;  // empty when there is no superclass
    Span super_span;
    std::vector<SuitMember> members;  // source order, across all access blocks
    Span span;
};

using Item = std::variant<Include, Capsule, Spacesuit, StmtPtr>;

struct Program {
    std::vector<Item> items;
};

// ---- parse results -------------------------------------------------------

struct ParseError {
    std::string message;
    Span span;
};

struct ParseResult {
    Program program;
    std::vector<ParseError> errors;
};

// ---- functions -----------------------------------------------------------

ExprPtr make_expr(ExprNode node, Span span);
StmtPtr make_stmt(StmtNode node, Span span);

// The words that, written after "corvantis.", open a construct other than a
// declaration with a type: where the parser resumes after an error.
inline constexpr std::string_view CONSTRUCT_WORDS[] = {
    "statement", "return", "include", "capsule", "spacesuit", "protected", "public",
};

// Binding strength of a binary operator; 0 when `op` is not one.
int precedence(std::string_view op);
bool is_unary_op(std::string_view op);

// A declared type as written in source, for messages.
std::string unparse(const Type& type);

// Parses one token list; every span gets the SourceMap id `file`.
ParseResult parse(std::vector<Token> tokens, uint32_t file);
// parse(lex(text), file).
ParseResult parse(std::string_view text, uint32_t file);

}  // namespace corvantis
