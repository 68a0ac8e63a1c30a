// Statements and blocks. Simple statements end at a line break, a "}" or the
// end of the text; control statements end with their block's "}".
//
// As in expr.cpp, the routines on the recursion path through nested blocks
// build their nodes in out-of-line helpers to keep their stack frames small.
#include <string>
#include <utility>
#include <vector>

#include "front/parser.h"

namespace corvantis {

// Blocks and control statements return at once because their closing brace ends them; only a
// return or a simple statement goes on to expect_statement_end. A null result adds nothing to the
// list the caller is building.
StmtPtr Parser::parse_statement() {
    if (is_punct(0, "{")) return parse_block();
    if (at_statement_keyword("if")) return parse_if();
    if (at_statement_keyword("while")) return parse_while();
    if (at_statement_keyword("for")) return parse_for();
    StmtPtr stmt = at_language_path("return") ? parse_return() : parse_simple_statement();
    if (stmt) expect_statement_end();
    return stmt;
}

StmtPtr Parser::parse_block() {
    Nesting nest(*this, block_depth, "block");
    if (!nest) return {};
    size_t start = pos;
    if (!expect_punct("{", "to open a block")) return {};
    std::vector<StmtPtr> stmts;
    while (!at_end() && !is_punct(0, "}")) {
        size_t before = pos;
        if (StmtPtr stmt = parse_statement()) stmts.push_back(std::move(stmt));
        if (panic) synchronize();
        // Recovery may leave the position where it was, so the comparison comes after it: a round
        // that consumed nothing skips one token, as the loop would otherwise meet the same token
        // forever.
        if (pos == before) advance();
        if (halted()) break;
    }
    if (!expect_punct("}", "to close the block")) return {};
    return make_block(std::move(stmts), start);
}

StmtPtr Parser::make_block(std::vector<StmtPtr>&& stmts, size_t start) {
    return new_stmt(Block{std::move(stmts)}, span_from(start));
}

// Without an else, else_branch stays null; a plain else stores a block, and an else-if stores
// another If, so a chain of three tests becomes three Ifs, each nested in the else branch of the
// one before. A branch without braces is refused by parse_block.
StmtPtr Parser::parse_if() {
    size_t start = pos;
    take_statement_keyword();
    if (!expect_punct("(", "after corvantis.statement.if")) return {};
    ExprPtr cond = parse_expression(1);
    if (!cond) return {};
    if (!expect_punct(")", "after the condition")) return {};
    StmtPtr then_block = parse_block();
    if (!then_block) return {};
    StmtPtr else_branch;
    if (at_statement_keyword("else")) {
        take_statement_keyword();
        if (at_statement_keyword("if")) {
            // An else-if chain recurses without passing through a block.
            Nesting nest(*this, block_depth, "block");
            if (!nest) return {};
            else_branch = parse_if();
        } else {
            else_branch = parse_block();
        }
        if (!else_branch) return {};
    }
    return make_control(If{std::move(cond), std::move(then_block), std::move(else_branch)}, start);
}

StmtPtr Parser::make_control(StmtNode&& node, size_t start) {
    return new_stmt(std::move(node), span_from(start));
}

StmtPtr Parser::parse_while() {
    size_t start = pos;
    take_statement_keyword();
    if (!expect_punct("(", "after corvantis.statement.while")) return {};
    ExprPtr cond = parse_expression(1);
    if (!cond) return {};
    if (!expect_punct(")", "after the condition")) return {};
    StmtPtr body = parse_block();
    if (!body) return {};
    return make_control(While{std::move(cond), std::move(body)}, start);
}

// Each header part may be left out, which leaves its pointer null: `(;;)` gives a For without
// initialiser, condition or step. The null tests run only where something was written, so they
// catch a failed part and never an omitted one.
StmtPtr Parser::parse_for() {
    size_t start = pos;
    take_statement_keyword();
    if (!expect_punct("(", "after corvantis.statement.for")) return {};
    StmtPtr init;
    if (!is_punct(0, ";")) {
        // Called directly because parse_statement would also demand a statement end, while here a
        // ";" has to follow.
        init = parse_simple_statement();
        if (!init) return {};
    }
    if (!expect_punct(";", "after the for-loop initialiser")) return {};
    ExprPtr cond;
    if (!is_punct(0, ";")) {
        cond = parse_expression(1);
        if (!cond) return {};
    }
    if (!expect_punct(";", "after the for-loop condition")) return {};
    StmtPtr step;
    if (!is_punct(0, ")")) {
        step = parse_simple_statement();
        if (!step) return {};
    }
    if (!expect_punct(")", "to close the for-loop header")) return {};
    StmtPtr body = parse_block();
    if (!body) return {};
    return make_control(For{std::move(init), std::move(cond), std::move(step), std::move(body)},
                        start);
}

StmtPtr Parser::parse_return() {
    size_t start = pos;
    // The caller has already matched the path, so its three tokens, `corvantis`, `.` and `return`,
    // are skipped unchecked.
    for (int i = 0; i < 3; ++i)
        advance();
    if (!expect_punct("(", "after corvantis.return")) return {};
    ExprPtr value;
    if (!is_punct(0, ")")) {
        value = parse_expression(1);
        if (!value) return {};
    }
    if (!expect_punct(")", "to close corvantis.return")) return {};
    return new_stmt(Return{std::move(value)}, span_from(start));
}

// Leaves the statement end to the caller, which lets a for header use it too. A leading type makes
// a declaration; otherwise an expression is read first, and a following "=" decides between an
// assignment and an expression statement.
StmtPtr Parser::parse_simple_statement() {
    size_t start = pos;
    if (at_type()) {
        Type type = parse_type();
        if (panic) return {};
        if (peek().kind != TokenKind::Word || !same_line_as_previous()) {
            error(peek(), "expected a variable name after the type");
            return {};
        }
        std::string name = advance().text;
        if (name == "corvantis") {
            error(previous(),
                  "'corvantis' is reserved as the language root and cannot name a variable");
            return {};
        }
        ExprPtr init;
        // A "(" on the next line is not taken as constructor arguments: the declaration then has
        // no initialiser, and the parenthesis is left for the next statement.
        if (is_punct(0, "(") && same_line_as_previous()) {
            // A spacesuit type has a name but no family. A family marks a rooted path such as
            // corvantis.variable.<name>, and an empty name marks the bare root word.
            if (!type.family.empty() || type.name.empty()) {
                error(peek(), "only a spacesuit takes constructor arguments; " + unparse(type) +
                                  " is initialised with '='");
                return {};
            }
            size_t open = pos;
            advance();
            std::vector<ExprPtr> args;
            if (!parse_arguments(")", args)) return {};
            if (!expect_punct(")", "to close the constructor arguments")) return {};
            // `Suit s(1)` is stored as a declaration of s initialised by a call to the name Suit
            // with the argument 1. The callee keeps the span of the type, while the span of the
            // call starts at the parenthesis.
            ExprPtr callee = new_expr(Name{type.name, -1}, type.span);
            init = new_expr(Call{std::move(callee), std::move(args)}, span_from(open));
        } else if (match_punct("=")) {
            init = parse_expression(1);
            if (!init) return {};
        }
        return new_stmt(VarDecl{std::move(type), std::move(name), std::move(init), -1},
                        span_from(start));
    }
    ExprPtr target = parse_expression(1);
    if (!target) return {};
    if (match_punct("=")) {
        ExprPtr value = parse_expression(1);
        if (!value) return {};
        return new_stmt(Assign{std::move(target), std::move(value)}, span_from(start));
    }
    return new_stmt(ExprStmt{std::move(target)}, span_from(start));
}

}  // namespace corvantis
