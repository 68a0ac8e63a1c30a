#include "front/ast.h"

#include <utility>

namespace corvantis {

ExprPtr make_expr(ExprNode node, Span span) {
    return std::make_shared<const Expr>(Expr{std::move(node), span});
}

StmtPtr make_stmt(StmtNode node, Span span) {
    return std::make_shared<const Stmt>(Stmt{std::move(node), span});
}

int precedence(std::string_view op) {
    if (op == "*" || op == "/" || op == "%") return 3;
    if (op == "+" || op == "-") return 2;
    if (op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=") return 1;
    return 0;
}

bool is_unary_op(std::string_view op) {
    return op == "-" || op == "!";
}

std::string unparse(const Type& type) {
    if (type.family.empty() && type.name.empty()) return "corvantis";
    // A spacesuit type never shows arguments, even when some were written.
    if (type.family.empty()) return type.name;
    std::string out = "corvantis." + type.family + "." + type.name;
    if (!type.args.empty()) {
        out += '<';
        for (size_t i = 0; i < type.args.size(); ++i) {
            if (i > 0) out += ", ";
            out += unparse(type.args[i]);
        }
        out += '>';
    }
    return out;
}

}  // namespace corvantis
