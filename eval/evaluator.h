// The evaluator: walks a resolved program and runs it.
//
// Invariants:
// - Nothing is thrown for a problem in the program. `fail` records it and every
//   operation on the way out returns an empty ValueRef (or 0 / false), so the
//   first error unwinds the whole run; every loop checks `errors` before each
//   step.
// - `depth` counts the exec, eval and construct calls now active. Each of them
//   refuses to start at `max_depth`, so the native stack used by a run stays
//   below max_depth x kLevelStackBytes whatever the program does.
// - `frame`, `capsule`, `returned`, `receiver` and `current_suit` change only
//   through the activation a capsule call or a construction opens, which puts
//   them back on every way out.
// - Values are shared, never changed; an instance's fields are the one mutable
//   place and are written under the instance's lock.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "eval/binary_ops.h"
#include "eval/errors.h"
#include "eval/frames.h"
#include "front/ast.h"
#include "resolver/resolve.h"
#include "runtime/library.h"
#include "value/lasting.h"
#include "value/value.h"

namespace corvantis {

class Console;

// Why a run with a statement budget (see Evaluator::steps_left) stopped.
inline constexpr std::string_view kBudgetSpentMessage = "the run's statement budget is spent";
struct CompiledBody;
struct CompiledCode;
struct CompiledRun;
struct Compiler;
struct ModuleFunction;

// The stack one level of nesting may take. The library's max_max_depth divides
// the stack limit by the release figure; a sanitizer build pads every frame,
// so a thread that runs an evaluator needs proportionally more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr uint64_t kLevelStackBytes = 2796 * 4;
#else
inline constexpr uint64_t kLevelStackBytes = 2796;
#endif

// Counts one level of nesting for as long as it lives.
class DepthGuard {
  public:
    explicit DepthGuard(int& depth) : depth(depth) { ++depth; }
    ~DepthGuard() { --depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

  private:
    int& depth;
};

// A place an expression names: a frame cell (index 0 or more), a global or
// library variable (index -1, under ns and name) or a field of the running
// instance (index -5 or less).
struct Slot {
    int index = 0;
    std::string ns;
    std::string name;
    bool assignable = false;

    std::string key() const { return ns + "." + name; }
};

// One of the changes append, set and remove make, applied to the value a place
// holds. On success the place holds the new value and the result is true; on
// failure the place is untouched and `error` says why. When the place holds
// the only reference to its value and the value to its body, the body is
// changed where it lies; otherwise a new body is built, so that no other
// holder ever sees a change.
struct Mutation {
    std::string_view method;
    const std::vector<ValueRef>& args;
    // A new list is built with as much room again as it holds, so that the
    // changes after it find room: for places whose body is never changed
    // while another thread may read it (library variables).
    bool roomy = false;

    bool operator()(ValueRef& place, std::string& error) const;
    // The change made where the value lies, to a value no other handle holds
    // and that no other thread can reach meanwhile, when it needs no
    // allocation and releases nothing (a replaced map value goes into
    // `dropped`). False, having changed nothing, otherwise; failures are left
    // to operator().
    bool in_place(const ValueRef& sole, ValueRef& dropped) const;
};

// `mutation` made to a library variable's value in one writer's turn: where
// the value lies while the variable is its one holder, otherwise on a roomy
// copy stored back. `found` is the variable when the caller holds it; without
// it the variable is found (or made) by namespace and name. False, with
// `error` set, on failure.
bool change_library_variable(const Mutation& mutation, Library::Variable* found,
                             std::string_view ns, const std::string& name, std::string& error);

// set, append and remove: the methods that write back through their receiver.
bool is_mutator(std::string_view name);

// How a running capsule is named in messages ("f", "point.move", "point's
// constructor"). The parts are joined only when a message needs them, so a call
// costs no string building.
struct CallName {
    std::string_view head;
    std::string_view sep;
    std::string_view tail;

    std::string text() const;
};

class Evaluator {
  public:
    // Reads system.max_depth and system.division_digits from the library store.
    Evaluator(const ResolveResult& resolved, std::string globals_namespace, bool echo);
    ~Evaluator();
    Evaluator(const Evaluator&) = delete;
    Evaluator& operator=(const Evaluator&) = delete;

    const ResolveResult* resolved;
    std::string globals_namespace;
    bool echo;
    // Every statement and expression is taken by the tree walker alone, the
    // reference the compiled records are checked against: set when the
    // environment names CORVANTIS_REFERENCE (to anything but "" or "0").
    bool reference;
    std::string output;          // displayed text when no console is attached
    Console* console = nullptr;  // not owned
    std::vector<EvalError> errors;
    // Whether `errors` holds any: one flag for the hottest paths to test.
    bool failed = false;
    ValueRef returned;
    Frame* frame = nullptr;
    const CapsuleInfo* capsule = nullptr;
    // The instance whose capsule is running. Not owned: whoever started the
    // call on it (a method call's receiver value, a construction) holds it
    // until the call returns, and a capsule cannot reach its callers' cells,
    // so it outlives every call made with it.
    Object* receiver = nullptr;
    const SpacesuitInfo* current_suit = nullptr;
    // The declared type of each top-level variable this evaluator declared.
    // All of them live under globals_namespace, so the name alone is the key.
    NameTable<const Type*> global_types;
    int depth = 0;
    // Statements this evaluator may still start. Unlimited for every run; the
    // fuzzing harness gives it a small budget so an endless loop ends its input.
    uint64_t steps_left = UINT64_MAX;
    unsigned max_depth;
    unsigned division_digits;

    void fail(const Span& span, std::string message);
    // One displayed piece: to the console, or into `output`.
    void emit(std::string text);

    // Top-level statements only.
    void run(const Program& program);
    // run, then corvantis.main with the command-line words.
    void run_entry(const Program& program, std::vector<ValueRef> args);

    // 1 when a return statement ran, 0 otherwise.
    int exec(const Stmt& stmt);
    int exec_block(const Block& block);
    // False when the condition failed (an error is recorded).
    bool condition(const Expr& expr, bool& out);
    // The second half of `condition`, for a value already computed.
    bool condition_of(const Value& value, const Expr& expr, bool& out);

    // stmt.cpp / slots.cpp
    Slot slot_of(const Expr& expr) const;
    const Type* declared_type(const Slot& slot) const;
    ValueRef* frame_cell(const Slot& slot, std::string_view what, const Span& span);
    AtomicShared<ValueRef>* field_cell(const Slot& slot, std::string_view what, const Span& span);
    ValueRef read_slot(const Slot& slot, std::string_view what, const Span& span);
    bool write_slot(const Slot& slot, ValueRef value, const Span& span);

    // expr.cpp / operators.cpp
    ValueRef eval(const Expr& expr);
    ValueRef eval_member(const Member& member, const Span& span);
    ValueRef eval_index(const Index& index, const Span& span);
    // The element `at` names in `target` (a list, string or map), as an
    // index expression reads it: a handle inside the target's body, or
    // `made` for a string's character. Null after recording what is wrong;
    // `span` is the whole expression's, `at_span` the index's.
    const ValueRef* element_at(const Value& target, const Value& at, const Span& span,
                               const Span& at_span, ValueRef& made);
    ValueRef eval_slice(const Slice& slice, const Span& span);
    ValueRef eval_unary(const Unary& unary, const Span& span);
    // A unary operator applied to an operand value already computed.
    ValueRef apply_unary(std::string_view op, const Value& operand, const Span& span);
    ValueRef eval_binary(const Binary& binary, const Span& span);
    // An operator applied to two operand values already computed; op_text is
    // the operator as written, for messages.
    ValueRef apply_binary(BinOp op, const std::string& op_text, const Value& left,
                          const Value& right, const Span& span);

    // calls.cpp
    ValueRef eval_call(const Call& call, const Span& span);
    bool eval_args(const std::vector<ExprPtr>& exprs, std::vector<ValueRef>& out);
    ValueRef call_capsule(const CapsuleInfo& info, const CallName& name, std::vector<ValueRef> args,
                          const Span& span, Object* receiver, const SpacesuitInfo* suit);
    ValueRef construct(const SpacesuitInfo& suit, std::vector<ValueRef> args, const Span& span);
    ValueRef call_object_method(Object* object, std::string_view name, std::vector<ValueRef> args,
                                const Span& span);

    // methods.cpp
    ValueRef call_method(const ValueRef& receiver, const Expr& receiver_expr, std::string_view name,
                         std::vector<ValueRef> args, const Span& span);
    ValueRef call_map_method(const ValueRef& receiver, std::string_view name,
                             std::vector<ValueRef> args, const Span& span);

    // mutators.cpp
    // Null after a failure; nil when the place now holds the changed value.
    ValueRef call_mutator(const Expr& receiver_expr, std::string_view name,
                          const std::vector<ValueRef>& args, const Span& span);
    bool update_through_slot(const Slot& slot, const Span& span, const Mutation& mutation);

    // modules.cpp
    ValueRef call_module(const std::vector<std::string>& parts, std::vector<ValueRef> args,
                         const Span& span);
    // The module function a path names, or null; what it is depends on the
    // path alone, so a call site finds it once.
    static const ModuleFunction* find_module_function(const std::vector<std::string>& parts);
    // call_module with the function already found (null: no such function).
    ValueRef call_module_function(const ModuleFunction* row, const std::vector<std::string>& parts,
                                  std::vector<ValueRef> args, const Span& span);
    ValueRef set_display_pace(const DurationLit& pace, const Span& span);

  private:
    friend struct CompiledRun;
    friend struct Compiler;

    // A small open-addressing map keyed by tree nodes, for what each evaluation
    // of a node would otherwise look up again by name. Nodes outlive the
    // evaluator, so their addresses are stable keys.
    template <class V>
    class NodeTable {
      public:
        // The entry for `key`, made with a default value when missing.
        V& at(const void* key);

      private:
        struct Entry {
            const void* key = nullptr;
            V value{};
        };
        std::vector<Entry> entries;  // a power of two in size, at most half full
        size_t count = 0;
        int shift = 64;  // 64 minus log2 of the size: the hash keeps its top bits
    };

    // The components of a member chain rooted at `corvantis`, the member's
    // own name last; null when the chain has another root. Worked out once per
    // node: a chain cannot change.
    const std::vector<std::string>* path_of(const Member& member) const;

    ValueRef eval_name(const Name& name, const Span& span);
    const ValueRef& eval_constant(const Expr& expr);
    // An operand of an operator looked at without copying its handle, where
    // that is safe: literals, and locals when `borrow` says nothing evaluated
    // before the operand is used can replace them. Null when the operand has
    // to be evaluated.
    const Value* borrowed(const Expr& expr, bool borrow);
    // The number a literal holds, when it may be used without evaluating it.
    const Number* literal_number(const Expr& expr) const;
    int exec_decl(const VarDecl& decl, const Span& span);
    int exec_assign(const Assign& assign);
    int exec_while(const While& loop);
    int exec_for(const For& loop);
    // A top-level statement, compiled and run (engine/compile.cpp).
    int exec_top(const Stmt& stmt);
    // The declared type in force for top-level variable `name`, its entry
    // found once and kept in `entry`; null while it has none.
    const Type* top_type(const std::string& name, const Type**& entry);
    ValueRef read_global(std::string_view ns, std::string_view name, std::string_view what,
                         const Span& span);
    // The library variable globals_namespace.<name> a node names, looked up
    // once per node; created when `create` is set, else null while missing.
    Library::Variable* top_variable(const void* node, const std::string& name, bool create);
    // The same for corvantis.library.<ns>.<name> written out: null until the
    // variable exists.
    Library::Variable* library_variable(const void* node, const std::string& ns,
                                        const std::string& name);
    void store_top(Library::Variable& variable, ValueRef value);
    ValueRef call_named(const Call& call, const Name& callee, const Span& span);
    ValueRef call_member(const Call& call, const Member& callee, const Span& span);
    // A mutator's name called on a value receiver: the change, or the
    // spacesuit's own method of that name.
    ValueRef call_mutating_name(const Expr& object, std::string_view name,
                                std::vector<ValueRef>& args, const Span& span);
    ValueRef call_mutator(const Slot& slot, const Expr& receiver_expr, std::string_view name,
                          const std::vector<ValueRef>& args, const Span& span);
    // s = s + t on a local string the frame alone holds: t is added to the
    // end of s where it lies. False, having evaluated nothing, when the
    // statement is not of that shape; true when it ran (or failed).
    bool grow_text(size_t slot, const Expr& value);
    // The same for s = s + ... on a top-level string variable, whose library
    // variable other threads may read: changed in place only while it is the
    // text's one holder and the text has room, else stored anew with room.
    bool grow_top_text(const Name& target, const Expr& value);
    // The operands of a join grow_text takes, evaluated in order into
    // `parts`; `text` is s's text, for the message when one is not text or
    // a number. False after an error.
    bool eval_joins(const Expr* const* joins, size_t count, const std::u16string& text,
                    ValueRef* parts);

    // Emptied vectors kept for the next frame or argument list, so that a call
    // allocates nothing once the pool is warm.
    // A capsule's body compiled (engine/compiled.h), the first time it is asked for.
    const CompiledBody& body_of(const CapsuleInfo& info);
    // call_capsule with the body already found.
    ValueRef call_body(const CompiledBody& body, const CallName& name, std::vector<ValueRef> args,
                       const Span& span, Object* receiver, const SpacesuitInfo* suit);

    // Building an instance, in the order construct takes the steps. The
    // nesting check, which words the failure; true when the build may start.
    bool construction_allowed(const SpacesuitInfo& suit, const Span& span);
    // The instance with its fields set in layout order and every constructor
    // of the chain run but the last; null after an error. `with_args` says
    // whether the build was given arguments.
    std::shared_ptr<Object> start_instance(const SpacesuitInfo& suit, bool with_args,
                                           const Span& span);
    // The spacesuit a constructor of `suit`'s chain runs as, or null after
    // refusing a protected one that cannot be used from here.
    const SpacesuitInfo* constructor_owner(const SpacesuitInfo& suit, const MethodInfo& ctor,
                                           const Span& span);

    // The cells a call of `info` takes on the frame stack.
    static size_t frame_size(const CapsuleInfo& info) {
        return info.slot_count > info.arity ? info.slot_count : info.arity;
    }
    // Runs a body in a frame already taken from `frames`, its arguments in
    // the first cells; gives the frame back.
    ValueRef run_frame(const CompiledBody& body, ValueRef* cells, const Span& span,
                       Object* receiver, const SpacesuitInfo* suit);

    std::vector<ValueRef> take_cells();
    void give_back(std::vector<ValueRef>& cells);

    std::vector<std::vector<ValueRef>> spare_cells;
    // The lasting handles of the small integers, of false and true and of nil, found
    // once so that the hot paths reach them without a call.
    const ValueRef* small_ints;
    const ValueRef* truths[2];
    const ValueRef* nil;
    // The frames of the running capsules.
    FrameStack frames;
    // Literal values made once per node: number literals outside the shared
    // small integers, and strings.
    NodeTable<ValueRef> constants;
    // What a called name found: a capsule or a spacesuit, by Name node.
    NodeTable<const CapsuleInfo*> capsules_called;
    NodeTable<const SpacesuitInfo*> suits_built;
    // Flattened member chains, by Member node; held by pointer, so that an
    // entry stays put while the table grows.
    struct Path {
        bool rooted = false;
        std::vector<std::string> parts;
    };
    mutable NodeTable<std::unique_ptr<Path>> paths;
    // Library variables are never removed, so a node can keep the one it names.
    NodeTable<std::shared_ptr<Library::Variable>> top_variables;
    std::unique_ptr<CompiledCode> compiled;
    NodeTable<const CompiledBody*> bodies;  // by CapsuleInfo
};

// The item at whole index `i` of a list, counted from the end when negative;
// null when `i` lies outside it. An empty handle reads as nil.
inline const ValueRef* list_item(const std::vector<ValueRef>& items, long long i) {
    long long length = static_cast<long long>(items.size());
    long long k = i < 0 ? i + length : i;
    if (k < 0 || k >= length) return nullptr;
    const ValueRef& item = items[static_cast<size_t>(k)];
    return item ? &item : &nil_value();
}
// Items lo to hi of a list, or the characters lo to hi of a text when `list`
// is null: a range clamp_range made, short of the whole.
ValueRef cut_range(const ListBody* list, const StringBody* text, long long lo, long long hi);

// The most joins s = s + a + ... may have for s to grow where it lies.
inline constexpr size_t kMaxJoinParts = 8;

// left + right when it joins text (a string with a string or a number, either
// way round): the joined string; empty for any other operands.
ValueRef joined_text(const Value& left, const Value& right);
// Appends a number's text as + joins it to a string.
void append_number_text(std::u16string& out, const Number& n);
// Appends a string's text, or a number's as + joins it to a string.
inline void append_part(std::u16string& out, const Value& part) {
    if (const auto* text = std::get_if<StringBody>(&part)) {
        out.append(**text);
    } else {
        append_number_text(out, *std::get_if<Number>(&part));
    }
}

template <class V>
V& Evaluator::NodeTable<V>::at(const void* key) {
    if (!entries.empty()) {
        size_t mask = entries.size() - 1;
        size_t i = (reinterpret_cast<uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> shift;
        for (; entries[i].key; i = (i + 1) & mask) {
            if (entries[i].key == key) return entries[i].value;
        }
        if (2 * (count + 1) <= entries.size()) {
            entries[i].key = key;
            ++count;
            return entries[i].value;
        }
    }
    // Full enough to slow the probes: double, then insert.
    std::vector<Entry> old = std::move(entries);
    size_t size = old.empty() ? 64 : 2 * old.size();
    entries = std::vector<Entry>(size);
    shift = 64 - std::countr_zero(size);
    count = 0;
    for (Entry& e : old) {
        if (e.key) at(e.key) = std::move(e.value);
    }
    return at(key);
}

// The messages of the nesting limit, for a statement and for an expression.
std::string stack_overflow_message(unsigned max_depth);
std::string nesting_message(unsigned max_depth);

// "<name> takes N argument(s), got M".
std::string takes_message(std::string_view name, size_t expected, size_t given);
// "<module>.<name> takes N argument(s), got M".
std::string arity_message(std::string_view module, std::string_view name, size_t expected,
                          size_t given);
// "<module>.<name> wants a <wanted>, got <display text of got>".
std::string wants_message(std::string_view module, std::string_view name, std::string_view wanted,
                          const ValueRef& got);

}  // namespace corvantis
