// The working state of one resolver pass, shared by the files of this folder.
// Nothing here is visible once `resolve` has returned.
//
// The walk over statements and expressions runs on an explicit work stack
// rather than the C++ stack, so the nesting guard of MAX_DEPTH, not the
// machine's stack size, is what limits how deep a program may nest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "front/ast.h"
#include "resolver/resolve.h"

namespace corvantis {

class Resolver {
  public:
    static constexpr int MAX_DEPTH = 2000;

    ResolveResult run(const Program& program);

  private:
    // A member capsule a spacesuit declares itself, with the info its body
    // fills: a constructor's, or the method's entry in `methods`.
    struct OwnMember {
        const Capsule* capsule;
        std::shared_ptr<CapsuleInfo> info;
    };

    // One step of the walk. `Expr` and `Stmt` visit a node; the others finish
    // what a node's entry began, once its children are done.
    struct Task {
        enum Kind : uint8_t { VisitExpr, VisitStmt, Leave, PopScope, Declare };
        Kind kind;
        const Expr* expr;
        const Stmt* stmt;
    };

    ResolveResult result;
    CapsuleInfo* capsule = nullptr;       // whose body is being resolved
    const SpacesuitInfo* suit = nullptr;  // whose code is being resolved
    size_t visible_fields = 0;            // how many of suit's fields names may see
    std::vector<NameTable<int32_t>> scopes;
    std::unordered_set<const SpacesuitInfo*> laid_out;
    std::unordered_map<const SpacesuitInfo*, std::vector<OwnMember>> own_methods;
    int depth = 0;
    std::vector<SpacesuitInfo*> suit_order;  // registered spacesuits, in declaration order
    std::vector<Task> work;

    // run.cpp
    void collect(const Program& program);

    // scopes.cpp
    const int32_t* lookup(std::string_view name) const;
    int32_t declare(const std::string& name, const Type& type, const Span& span);
    int lookup_field(std::string_view name) const;
    int32_t add_slot(const std::string& name, const Type& type);

    // names.cpp
    void fail(const Span& span, std::string message);
    void fail_with_note(const Span& span, std::string message, const Span& note_span,
                        std::string note);
    void check_type(const Type& type, const Span& span);
    void resolve_name(const Name& name, const Span& span);
    // Settles a statically known callee; false when the callee is left to be
    // resolved as an ordinary expression.
    bool resolve_call(const Call& call, const Span& span);
    void check_instance_declaration(const VarDecl& decl, const Span& span);

    // walk.cpp
    void resolve_expr(const Expr& expr);
    void resolve_stmt(const Stmt& stmt);
    void resolve_capsule(const Capsule& decl, CapsuleInfo& info);
    void drain(size_t floor);
    bool guard(const Span& span, bool statement);
    void enter_expr(const Expr& expr);
    void enter_stmt(const Stmt& stmt);

    // spacesuits.cpp
    void collect_suits(const Program& program);
    void link_supers();
    void break_inheritance_cycles();
    void resolve_suit(SpacesuitInfo& info);
    void build_layout(SpacesuitInfo& info);
    void resolve_bodies(SpacesuitInfo& info);
    SpacesuitInfo& mutable_suit(const SpacesuitInfo& info);
};

// "1 argument", "0 arguments", "2 arguments".
std::string count_arguments(size_t count);

}  // namespace corvantis
