#pragma once

// Capsule bodies compiled once, on their first call, into a tree of records
// whose every decision the tree walker would take again on each visit is
// already taken: the operator decoded, the slot number checked for its kind,
// literal values made, the called capsule found, the parameter type checks
// chosen. Each record carries the function that runs it.
//
// Only the common shapes are compiled (literals, locals, fields, operators,
// capsule calls, method calls on instances, constructions, and the
// statements around them). Any other node is run by the tree walker, and so
// is any compiled node whose operands turn out to need a message: the walker
// then words the error exactly as it always does. Both count nesting the same
// way, one level per expression and per statement, so the depth limit trips
// at the same node either way.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "eval/binary_ops.h"
#include "eval/evaluator.h"
#include "eval/types.h"

namespace corvantis {

struct CompiledExpr;
struct CompiledStmt;
struct CompiledBody;
struct MethodRow;

// How a value is checked against a declared type: the scalar types by kind
// alone, everything else by the full walk of `matches`.
enum class Fit : uint8_t { Number, Bool, String, Instance, General };

// What a compiled record remembers of the top-level variable it names.
struct TopPlace {
    Library::Variable* variable = nullptr;
    // The entry for the name in Evaluator::global_types: the declared type
    // in force, changed by a later declaration of the same name.
    const Type** declared = nullptr;
    // What the declared type says, worked out again only when another
    // declaration has replaced it.
    const Type* seen = nullptr;
    Fit fit = Fit::General;       // how a value of the variable is checked
    bool list = false;            // a list, whose items are checked
    Fit item_fit = Fit::General;  // by this (General when any item goes)
};

// Runs a compiled expression. The result is a pointer to the value, or null
// when an error was recorded. When the record's `borrow` is false, `hold`
// always owns the result on success; otherwise the result may point into a
// frame cell or a literal and `hold` stays empty.
using ExprFn = const Value* (*)(Evaluator&, const CompiledExpr&, ValueRef& hold);
// Runs a compiled statement: 1 when a return statement ran, as exec.
using StmtFn = int (*)(Evaluator&, const CompiledStmt&);

struct CompiledExpr {
    ExprFn run = nullptr;
    const Expr* source = nullptr;  // for spans, and for the walker to fall back on
    // The result may be used without a handle of its own: nothing evaluated
    // between this and the result's use can replace the cell it lives in.
    bool borrow = false;
    // Evaluating this runs no capsule and changes no variable.
    bool pure = false;
    int32_t index = 0;  // frame cell, or field number
    BinOp op = BinOp::Other;
    const CompiledExpr* left = nullptr;  // operands; `left` is a method call's object
    const CompiledExpr* right = nullptr;
    // An operand that is itself an operator: its result is a temporary, and
    // one only this operator holds may take this operator's result.
    bool left_temp = false;
    bool right_temp = false;
    // Levels from this operator down to its deepest operand when every
    // operand below it is a local or a literal and every operator between is
    // +, - , * or %: 1 when both operands are locals or literals. Such an
    // operator reads its operands where they lie, since none can run anything
    // or change a variable, and works whole numbers out in 64 bits without a
    // handle for any step. 0 for every other expression.
    int32_t height = 0;
    ValueRef constant;  // a literal's value
    // A literal that is a whole number in 64 bits, and that number.
    bool whole_literal = false;
    long long whole = 0;
    // Calls: the arguments, the callee, and what is named in messages.
    std::vector<const CompiledExpr*> args;
    const CapsuleInfo* capsule = nullptr;
    const SpacesuitInfo* suit = nullptr;
    // A change through a local: the local's declared container type, and how
    // its first element type (a list's item, a map's key) is checked.
    const Type* type = nullptr;
    Fit fit = Fit::General;
    std::string_view name;
    // The body of `capsule`, compiled on the first call, and whether the
    // call may enter it: it has a body that takes this many arguments.
    mutable const CompiledBody* body = nullptr;
    mutable bool enters = false;
    // A method call remembers the spacesuit it met last and what its name
    // found there: most call sites only ever see one spacesuit.
    mutable const SpacesuitInfo* seen_suit = nullptr;
    mutable const MethodInfo* seen_method = nullptr;
    // A built-in method call keeps the row its name found for the kind of
    // receiver it met last, and that kind's module name for the messages.
    mutable size_t seen_kind = kNil;
    mutable const MethodRow* seen_row = nullptr;
    mutable std::string_view seen_module;
    // A module function call or a library path: the path it names, and the
    // function found for a call when compiled (null when there is none: the
    // call words that).
    const std::vector<std::string>* path = nullptr;
    const ModuleFunction* module = nullptr;
    // A top-level variable: found on first use (variables are never removed),
    // and its entry among the declared types once it has one.
    mutable TopPlace top;
};

struct CompiledStmt {
    StmtFn run = nullptr;
    // The same steps without the nesting check, for a body run without it
    // (CompiledBody::levels); `run` itself for a statement that always takes
    // every check.
    StmtFn fast = nullptr;
    const Stmt* source = nullptr;
    const CompiledExpr* expr = nullptr;  // value, initialiser or condition
    std::vector<const CompiledStmt*> stmts;
    const CompiledStmt* first = nullptr;   // then-block, loop body
    const CompiledStmt* second = nullptr;  // else branch, for-loop step
    const CompiledStmt* init = nullptr;    // for-loop initialiser
    int32_t index = 0;                     // frame cell, or field number
    const Type* type = nullptr;            // declared type of the target
    Fit fit = Fit::General;
    std::string_view name;
    mutable TopPlace top;  // a top-level target, as for CompiledExpr
    // s = s + ... on a top-level variable, which grows a string in place.
    bool grows = false;
    // A branch that returns (CompiledRun::return_if) whose condition compares
    // two locals or literals and whose return gives a local: in a body entered
    // far enough from the nesting limit to cover its reach (kSealedReach),
    // none of its nesting checks can fail, and it runs without them.
    bool sealed = false;
};

// How many levels below a sealed branch its deepest nesting check lies: the
// operands of its condition two levels down, the returned local three (the
// branch's block and its return each count one).
inline constexpr int kSealedReach = 3;

struct CompiledBody {
    const CapsuleInfo* info = nullptr;
    const CompiledStmt* body = nullptr;  // null when the capsule has no body
    std::vector<Fit> param_fits;         // by parameter
    size_t cells = 0;                    // Evaluator::frame_size of the capsule
    // How many levels below the body's block the deepest statement lies that
    // runs its `fast` steps, so that a call whose block is that far from the
    // nesting limit runs them; -1 when the body has no fast form. Loops keep
    // their own checks.
    int levels = -1;
};

// Everything compiled for one evaluator. Records are never moved once made:
// compiled code points at them.
struct CompiledCode {
    std::deque<CompiledExpr> exprs;
    std::deque<CompiledStmt> stmts;
    std::deque<CompiledBody> bodies;
};

// The functions compiled records run: expressions in engine/compiled_run.cpp,
// statements in engine/compiled_stmts.cpp, the steps both share in
// engine/compiled_steps.h. A friend of the evaluator: they are its own steps,
// taken without the walk.
struct CompiledRun {
    static const Value* walk(Evaluator&, const CompiledExpr&, ValueRef&);
    static const Value* constant(Evaluator&, const CompiledExpr&, ValueRef&);
    static const Value* local(Evaluator&, const CompiledExpr&, ValueRef&);
    static const Value* field(Evaluator&, const CompiledExpr&, ValueRef&);
    static const Value* binary(Evaluator&, const CompiledExpr&, ValueRef&);
    [[gnu::always_inline]] static inline const Value* binary_in(Evaluator&, const CompiledExpr&,
                                                                ValueRef&);
    // - and ! on any operand but a number literal.
    static const Value* unary(Evaluator&, const CompiledExpr&, ValueRef&);
    // An element of a list, string or map (engine/compiled_access.cpp).
    static const Value* index(Evaluator&, const CompiledExpr&, ValueRef&);
    // Text: slices, minus a number literal, and s = s + ... on a string
    // local (engine/compiled_text.cpp).
    static const Value* slice(Evaluator&, const CompiledExpr&, ValueRef&);
    static const Value* negative_literal(Evaluator&, const CompiledExpr&, ValueRef&);
    static int grow_local(Evaluator&, const CompiledStmt&);
    static const Value* leaf(const Evaluator&, const CompiledExpr&);
    static ValueRef whole_value(const Evaluator&, long long v);
    // out = whole_value(v), copied from a lasting handle straight into `out`.
    static void put_whole(const Evaluator&, long long v, ValueRef& out);
    // A truth or a whole number worked out without a handle, put in `hold`.
    static const Value* hold_whole(const Evaluator&, const Whole& whole, ValueRef& hold);
    static const Value* quick(const Evaluator&, const CompiledExpr&, ValueRef& hold);
    static bool leaf_whole(const Evaluator&, const CompiledExpr&, Whole& out);
    // A tree of operators more than one level deep (CompiledExpr::height)
    // whose every operand is a whole number in 64 bits, worked out in 64 bits
    // as leaf_whole works one level out; None for anything else. The general
    // path then takes every step again: reading an operand changes nothing.
    [[gnu::noinline]] static Whole tree_whole(const Evaluator&, const CompiledExpr&);
    // leaf_whole or tree_whole, whichever the operator's height calls for.
    static bool any_whole(const Evaluator&, const CompiledExpr&, Whole& out);
    static const Value* call(Evaluator&, const CompiledExpr&, ValueRef&);
    // A call whose capsule has no body or whose argument count is wrong:
    // call_body words what is wrong once the arguments have run.
    [[gnu::noinline, gnu::cold]] static const Value* call_refused(Evaluator&, const CompiledExpr&,
                                                                  ValueRef&);
    // Runs a body in a frame taken from the frame stack, its arguments in the
    // first cells, and gives the frame back (Evaluator::run_frame). A capsule
    // call (`in_place`) takes the returns a recursion ends with in place.
    static const Value* enter(Evaluator&, const CompiledBody&, ValueRef* cells, const Span&,
                              Object* receiver, const SpacesuitInfo* suit, ValueRef& hold,
                              bool in_place = false);
    // enter while `returned` holds a value, which waits until the callee is done.
    [[gnu::noinline, gnu::cold]] static const Value* enter_aside(Evaluator&, const CompiledBody&,
                                                                 ValueRef* cells, const Span&,
                                                                 Object* receiver,
                                                                 const SpacesuitInfo* suit,
                                                                 ValueRef& hold);
    // A call's arguments evaluated in order straight into the first cells
    // of the callee's frame; false, having given the frame back, at the
    // first error.
    static bool arguments_into(Evaluator&, const CompiledExpr&, ValueRef* cells, size_t count);
    // The arguments already in the first cells of a frame, moved into a list
    // for the general call path; the frame is given back.
    static std::vector<ValueRef> arguments_from(Evaluator&, const CompiledExpr&, ValueRef* cells,
                                                size_t count);
    static const Value* build(Evaluator&, const CompiledExpr&, ValueRef&);
    static const Value* own_method(Evaluator&, const CompiledExpr&, ValueRef&);
    static const Value* method(Evaluator&, const CompiledExpr&, ValueRef&);
    // The rest of a method call once its receiver and arguments have run.
    static const Value* call_with(Evaluator&, const CompiledExpr&, const ValueRef& value,
                                  std::vector<ValueRef>& args, ValueRef&);
    // x.and(y) and x.or(y) (`op` Eq for and, Ne for or).
    static const Value* logic(Evaluator&, const CompiledExpr&, ValueRef&);
    static const Value* mutate(Evaluator&, const CompiledExpr&, ValueRef&);
    // set, append and remove on a field of the running instance.
    static const Value* mutate_field(Evaluator&, const CompiledExpr&, ValueRef&);
    // corvantis.console.display(x) and every other module function.
    static const Value* module_call(Evaluator&, const CompiledExpr&, ValueRef&);
    // append and set on a local list or map of the right kind.
    static const Value* append_local(Evaluator&, const CompiledExpr&, ValueRef&);
    static const Value* set_local(Evaluator&, const CompiledExpr&, ValueRef&);
    // The rest of a change once its arguments have run.
    static const Value* change(Evaluator&, const CompiledExpr&, std::vector<ValueRef>& args,
                               ValueRef&);
    // A capsule of an instance, called with its arguments.
    static ValueRef call_on(Evaluator&, const CompiledExpr&, Object* object,
                            std::vector<ValueRef> args);

    static int walk_stmt(Evaluator&, const CompiledStmt&);
    static int block(Evaluator&, const CompiledStmt&);
    static int expr_stmt(Evaluator&, const CompiledStmt&);
    // A statement that is only xs.append(e) on a local list.
    static int append_stmt(Evaluator&, const CompiledStmt&);
    static int return_value(Evaluator&, const CompiledStmt&);
    // return x, x a local of the running capsule.
    static int return_local(Evaluator&, const CompiledStmt&);
    // return a op b: the operator run in place (engine/compiled_run.cpp).
    static int return_binary(Evaluator&, const CompiledStmt&);
    static int branch(Evaluator&, const CompiledStmt&);
    // A branch without else whose block holds only a return.
    static int return_if(Evaluator&, const CompiledStmt&);
    // The `fast` forms of the statements above and of the declarations.
    static int block_fast(Evaluator&, const CompiledStmt&);
    static int expr_stmt_fast(Evaluator&, const CompiledStmt&);
    static int append_stmt_fast(Evaluator&, const CompiledStmt&);
    static int return_value_fast(Evaluator&, const CompiledStmt&);
    static int return_local_fast(Evaluator&, const CompiledStmt&);
    static int return_binary_fast(Evaluator&, const CompiledStmt&);
    static int branch_fast(Evaluator&, const CompiledStmt&);
    static int return_if_fast(Evaluator&, const CompiledStmt&);
    static int declare_fast(Evaluator&, const CompiledStmt&);
    static int declare_default_fast(Evaluator&, const CompiledStmt&);
    static int while_loop(Evaluator&, const CompiledStmt&);
    static int for_loop(Evaluator&, const CompiledStmt&);
    static int declare(Evaluator&, const CompiledStmt&);
    static int declare_default(Evaluator&, const CompiledStmt&);
    static int assign_local(Evaluator&, const CompiledStmt&);
    static int assign_field(Evaluator&, const CompiledStmt&);
    static int update_local(Evaluator&, const CompiledStmt&);
    static int update_field(Evaluator&, const CompiledStmt&);
    [[gnu::noinline]] static int update_general(Evaluator&, const CompiledStmt&);

    // Top-level code (engine/compiled_top.cpp): its variables are library
    // variables under the evaluator's namespace.
    static const Value* global(Evaluator&, const CompiledExpr&, ValueRef&);
    // corvantis.library.<ns>.<name> written out, read as `global` reads.
    static const Value* library_read(Evaluator&, const CompiledExpr&, ValueRef&);
    static const Value* mutate_global(Evaluator&, const CompiledExpr&, ValueRef&);
    static const Value* append_global(Evaluator&, const CompiledExpr&, ValueRef&);
    // An operator on top-level variables and literals.
    static const Value* binary_top(Evaluator&, const CompiledExpr&, ValueRef&);
    // x = x + n, x - n, x * n on a top-level number and a literal.
    static int update_global(Evaluator&, const CompiledStmt&);
    // The declared type in force for a top-level name, what it says kept in
    // `top`; the library variable a name reads, once it exists; and an
    // assignment to a top-level variable after the statement's checks.
    static const Type* top_declared(Evaluator&, TopPlace& top, const std::string& name);
    static Library::Variable* top_found(Evaluator&, const CompiledExpr&);
    static int assign_top(Evaluator&, const CompiledStmt&);
    static int assign_global(Evaluator&, const CompiledStmt&);
    static int declare_global(Evaluator&, const CompiledStmt&);
};

// A local or a literal: an operand read where it lies (CompiledRun::leaf).
inline bool is_leaf(const CompiledExpr& c) {
    return c.run == &CompiledRun::local || c.run == &CompiledRun::constant;
}

// The arguments of a change to a declared list or map fit its element types;
// when they do not, call_mutator words why.
bool element_fits(const Type& type, std::string_view method, const std::vector<ValueRef>& args);

Fit fit_of(const Type& type);

inline bool fits_as(Fit fit, const Type& type, const Value& value) {
    switch (fit) {
        case Fit::Number:
            return value.index() == kNumber;
        case Fit::Bool:
            return value.index() == kBool;
        case Fit::String: {
            const StringBody* s = std::get_if<StringBody>(&value);
            return s && *s;
        }
        case Fit::Instance: {
            // A spacesuit type holds nil or an instance of it or a descendant.
            const auto* object = std::get_if<std::shared_ptr<Object>>(&value);
            if (!object) return value.index() == kNil;
            return *object && (*object)->suit && (*object)->suit->is_a(type.name);
        }
        default:
            return matches(type, value);
    }
}

}  // namespace corvantis
