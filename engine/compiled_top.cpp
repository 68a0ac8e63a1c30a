// Compiled top-level code (see engine/compiled.h). Its variables are library
// variables under the evaluator's namespace, which other threads may read at
// any moment: every read and write keeps the library's protocol (a whole
// value read without a lock, writes in a writer's turn; see
// runtime/library_variable.h). What a record saves is the lookup: it keeps
// the variable it names, since variables are never removed, and the entry of
// its declared type. Whole numbers are read from the variable's lock-free
// copy. Anything out of the ordinary goes to the tree walker, which words it.
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/compiled.h"
#include "engine/compiled_steps.h"
#include "eval/display.h"
#include "runtime/library.h"

namespace corvantis {

using namespace compiled_steps;

const Type* Evaluator::top_type(const std::string& name, const Type**& entry) {
    if (!entry) {
        auto found = global_types.find(name);
        if (found == global_types.end()) return nullptr;
        // Entries are never erased, and a node-based table keeps each one put
        // as it grows.
        entry = &found->second;
    }
    return *entry;
}

namespace {

const Name& name_of(const CompiledExpr& c) {
    return *std::get_if<Name>(&c.source->node);
}

}  // namespace

// The library variable a record's name reads, once it exists.
Library::Variable* CompiledRun::top_found(Evaluator& ev, const CompiledExpr& c) {
    if (!c.top.variable) {
        const Name& name = name_of(c);
        c.top.variable = ev.top_variable(&name, name.name, false);
    }
    return c.top.variable;
}

namespace {

[[gnu::always_inline]] inline Library::Variable* found(Evaluator& ev, const CompiledExpr& c) {
    return c.top.variable ? c.top.variable : CompiledRun::top_found(ev, c);
}

}  // namespace

namespace {

// A variable's value put in `hold`; false while it has none.
bool read_variable(Library::Variable& variable, ValueRef& hold) {
    // A whole number is read from the lock-free copy into a value of the
    // reader's own: no turn at the variable, and no count on a handle another
    // thread may be counting too.
    long long whole = 0;
    if (variable.whole(whole)) {
        store_number(hold, whole);
        return true;
    }
    hold = variable.load();
    return static_cast<bool>(hold);
}

}  // namespace

const Value* CompiledRun::global(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (!too_deep(ev)) {
        Library::Variable* variable = found(ev, c);
        if (variable && read_variable(*variable, hold)) return hold.get();
    }
    // Only the failures are left: the walker words them.
    return walk(ev, c, hold);
}

const Value* CompiledRun::library_read(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (!too_deep(ev)) {
        if (!c.top.variable) {
            c.top.variable = ev.library_variable(c.source, (*c.path)[2], (*c.path)[3]);
        }
        if (c.top.variable && read_variable(*c.top.variable, hold)) return hold.get();
    }
    return walk(ev, c, hold);
}

// xs.append(v), m.set(k, v), m.remove(k) on a top-level container: the checks
// call_mutator makes, then the change through the library variable kept here.
const Value* CompiledRun::mutate_global(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (too_deep(ev)) return expr_too_deep(ev, c);
    DepthGuard level(ev.depth);
    std::vector<ValueRef> args = ev.take_cells();
    args.reserve(c.args.size());
    for (const CompiledExpr* arg : c.args) {
        ValueRef value;
        if (!ev.errors.empty() || !run(ev, *arg, value)) return nullptr;
        args.push_back(std::move(value));
    }
    const CompiledExpr& receiver = *c.left;
    const Name& name = name_of(receiver);
    const Type* type = ev.top_type(name.name, receiver.top.declared);
    bool map_method = c.name != "append";
    if (type && type->family == "container" && (type->name == "map") == map_method &&
        args.size() == (c.name == "set" ? 2u : 1u) && element_fits(*type, c.name, args)) {
        if (Library::Variable* variable = found(ev, receiver)) {
            std::string error;
            if (!change_library_variable(Mutation{c.name, args}, variable, {}, name.name, error)) {
                ev.fail(c.source->span, std::move(error));
                return nullptr;
            }
            ev.give_back(args);
            hold = nil_value();
            return hold.get();
        }
    }
    const Expr& receiver_expr = *receiver.source;
    hold = ev.call_mutating_name(receiver_expr, c.name, args, c.source->span);
    ev.give_back(args);
    return held(ev, hold);
}

// What a top-level record's declared type says, worked out again only when a
// declaration has put another type in force.
const Type* CompiledRun::top_declared(Evaluator& ev, TopPlace& top, const std::string& name) {
    const Type* type = ev.top_type(name, top.declared);
    if (type && type != top.seen) {
        top.seen = type;
        top.fit = fit_of(*type);
        top.list = type->family == "container" && type->name == "list";
        top.item_fit = top.list && !type->args.empty() ? fit_of(type->args[0]) : Fit::General;
    }
    return type;
}

namespace {

// top_declared without the call while the declaration in force is the one
// the record last saw, as it is on every turn of a loop.
[[gnu::always_inline]] inline const Type* declared(Evaluator& ev, TopPlace& top,
                                                   const std::string& name) {
    if (top.declared && top.seen && *top.declared == top.seen) return top.seen;
    return CompiledRun::top_declared(ev, top, name);
}

// An operand of a top-level operator as a whole number in 64 bits, read
// where it lies without taking a handle; false when it is not one or reading
// it needs a message, which the general path then words.
bool top_whole(Evaluator& ev, const CompiledExpr& c, long long& out) {
    if (c.run == &CompiledRun::constant) {
        out = c.whole;
        return c.whole_literal;
    }
    Library::Variable* variable = found(ev, c);
    return variable && (variable->whole(out) || variable->peek([&](const ValueRef& value) {
               const Number* number = value ? std::get_if<Number>(value.get()) : nullptr;
               return number && number->small_whole(out);
           }));
}

// The item an append takes from a top-level number variable: a copy in a
// block of its own, so that the variable stays its value's one holder and
// its next value (a loop counter's i = i + 1) takes that block in place.
// False, having made nothing, for any other operand.
bool copied_item(Evaluator& ev, const CompiledExpr& arg, ValueRef& out) {
    if (arg.run != &CompiledRun::global || too_deep(ev)) return false;
    Library::Variable* variable = found(ev, arg);
    if (!variable) return false;
    long long whole = 0;
    if (variable->whole(whole)) {
        // Built where `out` lies: a handle returned through a temporary
        // would be read back before the stores filling its fresh block land.
        store_number(out, whole);
        return true;
    }
    Number copy;
    if (!variable->peek([&](const ValueRef& value) {
            const Number* number = value ? std::get_if<Number>(value.get()) : nullptr;
            // Copying shares a large number's digits: no allocation.
            if (number) copy = *number;
            return number != nullptr;
        })) {
        return false;
    }
    out = number_value(copy);
    return true;
}

}  // namespace

const Value* CompiledRun::binary_top(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    // The operator and its operands each count one level.
    long long x = 0, y = 0;
    if (ev.depth + 1 < static_cast<int>(ev.max_depth) && top_whole(ev, *c.left, x) &&
        top_whole(ev, *c.right, y)) {
        Whole whole = whole_fast(c.op, x, y);
        if (whole.kind == Whole::Truth) {
            hold = *ev.truths[whole.truth];
            return hold.get();
        }
        if (whole.kind == Whole::Integer) {
            hold = number_value(whole.integer);
            return hold.get();
        }
    }
    return binary(ev, c, hold);
}

namespace {

// Whether storing `value` where other threads read must first mark the
// instances it reaches as shared: only containers and instances reach any.
bool reaches_instances(const Value& value) {
    size_t kind = value.index();
    return kind == kList || kind == kMap || kind == kInstance;
}

// The append's own turn at a list the variable alone holds, with room left:
// the item goes where the list lies. False, having changed nothing, for any
// other case.
bool append_in_place(Library::Variable& variable, ValueRef& item) {
    Library::Writing turn(variable);
    const ValueRef& current = turn.current();
    const auto* list = current ? std::get_if<ListBody>(current.get()) : nullptr;
    if (!list || !*list || !only_holder(current) || !only_holder(*list)) return false;
    // It stays a list: the turn need not work out a whole-number copy.
    turn.settle_whole(false, 0);
    // Readers are held off and nobody else holds the list.
    auto& items = const_cast<std::vector<ValueRef>&>(**list);
    if (items.size() == items.capacity()) return false;
    items.push_back(std::move(item));
    return true;
}

// The append when the list has no room or is not the variable's alone: it
// grows where it lies if nobody took it while room was made, else a roomy
// copy replaces it. False when the variable holds no list.
[[gnu::noinline]] bool append_grown(Library::Variable& variable, ValueRef& item) {
    ValueRef replaced;            // released once the turn is over,
    std::vector<ValueRef> grown;  // as is the room a list leaves
    Library::Writing turn(variable);
    const ValueRef& current = turn.current();
    const auto* list = current ? std::get_if<ListBody>(current.get()) : nullptr;
    if (!list || !*list) return false;
    auto& items = const_cast<std::vector<ValueRef>&>(**list);
    bool sole = only_holder(current) && only_holder(*list);
    if (sole && items.size() < items.capacity()) {
        items.push_back(std::move(item));
        return true;
    }
    // Room is made with readers let in, which may take the list meanwhile;
    // it is moved into that room only if none did, else copied there.
    turn.let_readers_in();
    grown.reserve(2 * items.size() + 1);
    turn.hold_readers();
    if (sole && only_holder(current) && only_holder(*list)) {
        std::move(items.begin(), items.end(), std::back_inserter(grown));
        grown.push_back(std::move(item));
        items.swap(grown);
    } else {
        turn.let_readers_in();
        grown.assign(items.begin(), items.end());
        grown.push_back(std::move(item));
        replaced = turn.replace(make_value(std::move(grown)));
    }
    return true;
}

}  // namespace

// xs.append(e) on a top-level list: the item is added where the list lies
// when the variable is its one holder and it has room, else to a copy made
// with room to spare; anything out of the ordinary takes the general path.
const Value* CompiledRun::append_global(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (too_deep(ev)) return expr_too_deep(ev, c);
    DepthGuard level(ev.depth);
    if (!ev.errors.empty()) return nullptr;
    const CompiledExpr& arg = *c.args[0];
    ValueRef item;
    if (!copied_item(ev, arg, item) && !run(ev, arg, item)) return nullptr;
    // Anything but a declared list taking a fitting item: the general call,
    // which words what is wrong. Kept out of the common path's way.
    auto called = [&ev, &c, &hold ](ValueRef given) __attribute__((noinline)) {
        std::vector<ValueRef> args = ev.take_cells();
        args.push_back(std::move(given));
        hold = ev.call_mutating_name(*c.left->source, c.name, args, c.source->span);
        ev.give_back(args);
        return held(ev, hold);
    };
    const CompiledExpr& receiver = *c.left;
    const Type* type = declared(ev, receiver.top, name_of(receiver).name);
    Library::Variable* variable = found(ev, receiver);
    if (!type || !receiver.top.list || !variable ||
        (!type->args.empty() && !fits_as(receiver.top.item_fit, type->args[0], *item))) {
        return called(std::move(item));
    }
    // The item goes where other threads may read it.
    if (reaches_instances(*item)) share(*item);
    if (!append_in_place(*variable, item) && !append_grown(*variable, item)) {
        return called(std::move(item));
    }
    hold = *ev.nil;
    return hold.get();
}

// The assignment after the statement's own checks.
int CompiledRun::assign_top(Evaluator& ev, const CompiledStmt& c) {
    const Assign& assign = *std::get_if<Assign>(&c.source->node);
    const Name& target = *std::get_if<Name>(&assign.target->node);
    const Type* type = CompiledRun::top_declared(ev, c.top, target.name);
    if (c.grows && type && c.top.fit == Fit::String && ev.grow_top_text(target, *assign.value)) {
        return 0;
    }
    ValueRef value;
    if (!run(ev, *c.expr, value)) return 0;
    if (type && !fits(*type, *value)) {
        ev.fail(assign.value->span,
                "cannot assign " + to_string(*value) + " to " + unparse(*type) + " " + target.name);
        return 0;
    }
    if (!c.top.variable) c.top.variable = ev.top_variable(&target, target.name, true);
    ev.store_top(*c.top.variable, std::move(value));
    return 0;
}

namespace {

// x = x op n when x is a whole number the variable alone holds and the
// result is one too: the number takes its successor where it lies, in one
// writer's turn. False, having changed nothing, for any other case.
bool update_whole_in_place(const CompiledStmt& c, Library::Variable& variable) {
    const CompiledExpr& binary = *c.expr;
    if (!binary.right->whole_literal) return false;
    Library::Writing turn(variable);
    const ValueRef& current = turn.current();
    auto* x = current ? std::get_if<Number>(const_cast<Value*>(current.get())) : nullptr;
    long long a = 0;
    if (!x || !x->small_whole(a) || !only_holder(current)) return false;
    Whole whole = whole_fast(binary.op, a, binary.right->whole);
    if (whole.kind != Whole::Integer) return false;
    // Readers are held off and nobody else holds the number; it has no
    // digits of its own to release.
    *x = Number::from_small(whole.integer, 0);
    turn.settle_whole(true, whole.integer);
    return true;
}

// x = x op n worked out during one writer's turn at x: the new number takes
// the old one's block when the variable is its one holder. False, having
// changed nothing, when x holds no number.
[[gnu::noinline]] bool update_number(const CompiledStmt& c, Library::Variable& variable) {
    const CompiledExpr& binary = *c.expr;
    const Number& n = *std::get_if<Number>(binary.right->constant.get());
    Number result;
    ValueRef replaced;  // released once the turn is over
    Library::Writing turn(variable);
    const ValueRef& current = turn.current();
    const Number* x = current ? std::get_if<Number>(current.get()) : nullptr;
    if (!x) return false;
    long long a = 0, b = 0;
    Whole whole;
    if (x->small_whole(a) && n.small_whole(b)) whole = whole_fast(binary.op, a, b);
    if (whole.kind == Whole::Integer && only_holder(current)) {
        // Readers are held off and nobody else holds the number: it takes
        // its successor where it lies. The old one comes out into `result`,
        // released after the turn.
        result = Number::from_small(whole.integer, 0);
        std::swap(*std::get_if<Number>(const_cast<Value*>(current.get())), result);
        return true;
    }
    // The result is worked out with readers let in, since that may allocate.
    turn.let_readers_in();
    result = whole.kind == Whole::Integer ? Number::from_small(whole.integer, 0)
                                          : number_step(binary.op, *x, n);
    turn.hold_readers();
    if (only_holder(current)) {
        // No reader took the number meanwhile: it takes the result where it
        // lies, and the old one comes out into `result`.
        std::swap(*std::get_if<Number>(const_cast<Value*>(current.get())), result);
        return true;
    }
    turn.let_readers_in();
    replaced = turn.replace(number_value(result));
    return true;
}

}  // namespace

namespace {

// A list declared again without a value, over a non-empty list the variable
// alone holds: the old list is emptied and kept, with room made again for as
// many items as it held, so that a list built afresh in each round of a loop
// is not grown from nothing every round. `empty` stands in for it meanwhile,
// so that readers let in see an empty list throughout. False, having changed
// nothing, when the variable holds anything else.
bool emptied_with_room(Library::Variable& variable, const ValueRef& empty) {
    ValueRef kept;
    {
        Library::Writing turn(variable);
        const ValueRef& current = turn.current();
        const auto* list = current ? std::get_if<ListBody>(current.get()) : nullptr;
        if (!list || !*list || (*list)->empty() || !only_holder(current) || !only_holder(*list)) {
            return false;
        }
        kept = turn.replace(empty);
    }
    // Nobody else can reach the old list now.
    empty_with_room(const_cast<std::vector<ValueRef>&>(**std::get_if<ListBody>(kept.get())));
    ValueRef replaced;  // released once the turn is over
    Library::Writing turn(variable);
    // A writer on another thread may have stored something else meanwhile.
    if (turn.current() == empty) replaced = turn.replace(std::move(kept));
    return true;
}

}  // namespace

int CompiledRun::assign_global(Evaluator& ev, const CompiledStmt& c) {
    if (stmt_refused(ev, c)) return 0;
    DepthGuard level(ev.depth);
    return CompiledRun::assign_top(ev, c);
}

int CompiledRun::update_global(Evaluator& ev, const CompiledStmt& c) {
    if (stmt_refused(ev, c)) return 0;
    DepthGuard level(ev.depth);
    const CompiledExpr& left = *c.expr->left;
    const Type* type = declared(ev, c.top, name_of(left).name);
    Library::Variable* variable = found(ev, left);
    // The operator and its left operand each count one level; near the limit
    // the general path takes every step in turn.
    if (type && c.top.fit == Fit::Number && variable &&
        ev.depth + 2 < static_cast<int>(ev.max_depth)) {
        DepthGuard operator_level(ev.depth);
        if (update_whole_in_place(c, *variable) || update_number(c, *variable)) return 0;
    }
    return CompiledRun::assign_top(ev, c);
}

int CompiledRun::declare_global(Evaluator& ev, const CompiledStmt& c) {
    if (stmt_refused(ev, c)) return 0;
    DepthGuard level(ev.depth);
    const VarDecl& decl = *std::get_if<VarDecl>(&c.source->node);
    ValueRef value;
    if (c.expr) {
        if (!run(ev, *c.expr, value)) return 0;
        if (!fits_as(c.fit, decl.type, *value)) {
            ev.fail(decl.init->span, "cannot initialise " + unparse(decl.type) + " " + decl.name +
                                         " with " + to_string(*value));
            return 0;
        }
    } else {
        value = default_ref(decl.type);
    }
    if (!c.top.declared) {
        auto entry = ev.global_types.try_emplace(decl.name, &decl.type).first;
        c.top.declared = &entry->second;
    }
    *c.top.declared = &decl.type;
    if (!c.top.variable) c.top.variable = ev.top_variable(&decl, decl.name, true);
    if (!c.expr && value->index() == kList && emptied_with_room(*c.top.variable, value)) return 0;
    ev.store_top(*c.top.variable, std::move(value));
    return 0;
}

}  // namespace corvantis
