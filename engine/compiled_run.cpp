// Running compiled expressions (see engine/compiled.h): literals, locals,
// fields, operators, and calls of capsules and methods with the frames they
// run in; the statements are in engine/compiled_stmts.cpp. Every function here
// takes the same steps, checks and messages as the tree walker's path for the
// same node; where an operand is not of the common kind, the walker's own
// helpers finish the job, so a message reads the same whichever path ran.
#include <mutex>
#include <string>
#include <utility>

#include "engine/compiled.h"
#include "engine/compiled_steps.h"
#include "engine/list_steps.h"
#include "eval/activation.h"
#include "eval/display.h"
#include "eval/method_table.h"
#include "runtime/interrupt.h"
#include "value/maps.h"

namespace corvantis {

using namespace compiled_steps;

namespace {

bool related(const SpacesuitInfo& a, const SpacesuitInfo* b) {
    return b && (a.is_a(b->name) || b->is_a(a.name));
}

// An operand's temporary number that nothing but this operator holds, moved
// into `hold` to take the operator's result in its own block; null when there
// is none. Only operators make temporaries, always as non-const values.
[[gnu::always_inline]] inline Number* spare_number(const CompiledExpr& c, ValueRef& left,
                                                   ValueRef& right, ValueRef& hold) {
    ValueRef* spare = c.left_temp && left.use_count() == 1     ? &left
                      : c.right_temp && right.use_count() == 1 ? &right
                                                               : nullptr;
    if (!spare) return nullptr;
    hold = std::move(*spare);
    return std::get_if<Number>(const_cast<Value*>(hold.get()));
}

}  // namespace

namespace {

// An operand of a whole-number tree (CompiledExpr::height) worked out; false
// when an operand is not a whole number in 64 bits or a step leaves them.
bool inner_whole(const Evaluator& ev, const CompiledExpr& c, long long& out);

inline bool tree_operand(const Evaluator& ev, const CompiledExpr& c, long long& out) {
    return c.height == 0 ? leaf_whole_operand(ev, c, out) : inner_whole(ev, c, out);
}

bool inner_whole(const Evaluator& ev, const CompiledExpr& c, long long& out) {
    long long x = 0, y = 0;
    if (!tree_operand(ev, *c.left, x) || !tree_operand(ev, *c.right, y)) return false;
    Whole whole = whole_fast(c.op, x, y);
    out = whole.integer;
    return whole.kind == Whole::Integer;
}

}  // namespace

Whole CompiledRun::tree_whole(const Evaluator& ev, const CompiledExpr& c) {
    // The operators and their operands each count one level, down to the
    // deepest operand.
    long long x = 0, y = 0;
    if (ev.depth + c.height >= static_cast<int>(ev.max_depth) || !tree_operand(ev, *c.left, x) ||
        !tree_operand(ev, *c.right, y)) {
        return Whole{};
    }
    return whole_fast(c.op, x, y);
}

// ---- expressions ---------------------------------------------------------------

const Value* CompiledRun::walk(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    hold = ev.eval(*c.source);
    return held(ev, hold);
}

const Value* CompiledRun::constant(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (too_deep(ev)) return expr_too_deep(ev, c);
    if (!c.borrow) hold = c.constant;
    return c.constant.get();
}

const Value* CompiledRun::local(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (!too_deep(ev) && ev.frame && static_cast<size_t>(c.index) < ev.frame->cells.size()) {
        const ValueRef& cell = ev.frame->cells[static_cast<size_t>(c.index)];
        if (cell) {
            if (c.borrow) return cell.get();
            hold = cell;
            return hold.get();
        }
    }
    // Only the failures are left: the walker words them.
    return walk(ev, c, hold);
}

const Value* CompiledRun::field(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    const Object* object = ev.receiver;
    size_t index = static_cast<size_t>(c.index);
    if (!too_deep(ev) && object && index < object->field_count) {
        // While only this thread can reach the instance, nothing can replace
        // the field before a borrowed result is used.
        if (c.borrow && !object->is_shared()) {
            if (const Value* value = object->fields[index].unsynchronized().get()) return value;
        } else {
            hold = object->field(index);
            if (hold) return hold.get();
        }
    }
    return walk(ev, c, hold);
}

// The steps of CompiledRun::binary, taken in place by the return of one.
const Value* CompiledRun::binary_in(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    using R = CompiledRun;
    Whole quick;
    if (R::any_whole(ev, c, quick)) return R::hold_whole(ev, quick, hold);
    if (too_deep(ev)) return expr_too_deep(ev, c);
    DepthGuard level(ev.depth);
    ValueRef left_hold, right_hold;
    const Value* left = operand(ev, *c.left, left_hold, false);
    if (!left) return nullptr;
    const Value* right = operand(ev, *c.right, right_hold, true);
    if (!right) return nullptr;
    const Number* a = std::get_if<Number>(left);
    const Number* b = std::get_if<Number>(right);
    if (a && b) {
        long long x = 0, y = 0;
        if (a->small_whole(x) && b->small_whole(y)) {
            Whole whole = whole_fast(c.op, x, y);
            if (whole.kind == Whole::Integer) {
                if (Number* spare = spare_number(c, left_hold, right_hold, hold)) {
                    *spare = Number::from_small(whole.integer, 0);
                } else {
                    R::put_whole(ev, whole.integer, hold);
                }
                return hold.get();
            }
            if (whole.kind == Whole::Truth) {
                hold = *ev.truths[whole.truth];
                return hold.get();
            }
        }
        if (is_step(c.op)) {
            Number result = number_step(c.op, *a, *b);
            if (Number* spare = spare_number(c, left_hold, right_hold, hold)) {
                *spare = std::move(result);
            } else {
                hold = number_value(result);
            }
            return hold.get();
        }
    }
    if (c.op == BinOp::Add) {
        if ((hold = joined_text(*left, *right))) return hold.get();
    }
    const auto& node = *std::get_if<Binary>(&c.source->node);
    hold = ev.apply_binary(c.op, node.op, *left, *right, c.source->span);
    return held(ev, hold);
}

const Value* CompiledRun::unary(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (too_deep(ev)) return expr_too_deep(ev, c);
    DepthGuard level(ev.depth);
    ValueRef operand_hold;
    const Value* operand = run(ev, *c.left, operand_hold);
    if (!operand) return nullptr;
    hold = ev.apply_unary(c.name, *operand, c.source->span);
    return held(ev, hold);
}

const Value* CompiledRun::binary(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    return binary_in(ev, c, hold);
}

namespace {

// A return statement whose value is an operator, most often one over calls
// (a recursion's `return f(n - 1) + f(n - 2)`): the operator runs in place, as
// give_value would run it through its record, with the same checks.
template <bool kChecked>
[[gnu::always_inline]] inline int return_binary_as(Evaluator& ev, const CompiledStmt& c) {
    if (refused<kChecked>(ev, c)) return 0;
    DepthGuard level(ev.depth);
    ValueRef hold;
    if (!CompiledRun::binary_in(ev, *c.expr, hold) || ev.failed || !hold) return 0;
    ev.returned.swap(hold);
    return 1;
}

}  // namespace

int CompiledRun::return_binary(Evaluator& ev, const CompiledStmt& c) {
    return return_binary_as<true>(ev, c);
}

int CompiledRun::return_binary_fast(Evaluator& ev, const CompiledStmt& c) {
    return return_binary_as<false>(ev, c);
}

namespace {

// Evaluates a call's arguments in order into `out`; false at the first error.
bool arguments(Evaluator& ev, const CompiledExpr& c, std::vector<ValueRef>& out) {
    out.reserve(c.args.size());
    for (const CompiledExpr* arg : c.args) {
        if (!ev.errors.empty()) return false;
        ValueRef value;
        if (!run(ev, *arg, value)) return false;
        out.push_back(std::move(value));
    }
    return ev.errors.empty();
}

}  // namespace

namespace {

[[gnu::noinline, gnu::cold]] void refuse_argument(Evaluator& ev, const CapsuleInfo& info, size_t k,
                                                  const Value* arg, const Span& span) {
    ev.fail(span, "cannot pass " + (arg ? to_string(*arg) : std::string("nothing")) + " as " +
                      unparse(info.slot_types[k]) + " " + info.slot_names[k]);
}

}  // namespace

namespace {

// A capsule's body run without its statements' nesting checks, as run_stmt
// runs it, with a branch that returns and a return of an operator taken in
// place: a recursion most often starts with one and ends with the other.
[[gnu::always_inline]] inline int run_body_fast(Evaluator& ev, const CompiledStmt& c) {
    if (c.run != &CompiledRun::block) return c.fast(ev, c);
    if (refused<false>(ev, c)) return 0;
    DepthGuard level(ev.depth);
    for (const CompiledStmt* stmt : c.stmts) {
        if (ev.failed) return 0;
        int done = stmt->fast == &CompiledRun::return_if_fast ? return_if_as<false>(ev, *stmt)
                   : stmt->fast == &CompiledRun::return_binary_fast
                       ? return_binary_as<false>(ev, *stmt)
                       : stmt->fast(ev, *stmt);
        if (done == 1) return 1;
    }
    return 0;
}

}  // namespace

// Runs a body in a frame taken from the frame stack, its arguments in the
// first cells, and gives the frame back; the result goes to `hold`, and is
// null after an error. Inlined into every compiled call, the hottest path of
// a recursive program, so the callee's context is put in place and the
// caller's put back without an activation: the evaluator is dropped whole if
// anything is thrown, so nothing needs putting back on that way out.
[[gnu::always_inline]] inline const Value* CompiledRun::enter(
    Evaluator& ev, const CompiledBody& body, ValueRef* cells, const Span& span, Object* receiver,
    const SpacesuitInfo* suit, ValueRef& hold, bool in_place) {
    const CapsuleInfo& info = *body.info;
    size_t count = body.cells;
    for (size_t k = 0; k < body.param_fits.size(); ++k) {
        const ValueRef& arg = cells[k];
        Fit fit = body.param_fits[k];
        // A number parameter, the most common kind, is checked without
        // finding its declared type.
        if (!arg || (fit == Fit::Number ? arg->index() != kNumber
                                        : !fits_as(fit, info.slot_types[k], *arg))) [[unlikely]] {
            refuse_argument(ev, info, k, arg.get(), span);
            ev.frames.give_back(cells, count);
            return nullptr;
        }
    }
    // A value a return left for a caller still on its way out (never on the
    // usual path) waits until the callee is done.
    if (ev.returned) [[unlikely]] {
        return enter_aside(ev, body, cells, span, receiver, suit, hold);
    }
    Frame callee_frame{std::span<ValueRef>(cells, count)};
    Frame* saved_frame = ev.frame;
    const CapsuleInfo* saved_capsule = ev.capsule;
    Object* saved_receiver = ev.receiver;
    const SpacesuitInfo* saved_suit = ev.current_suit;
    ev.frame = &callee_frame;
    ev.capsule = &info;
    ev.receiver = receiver;
    ev.current_suit = suit;
    // A body whose every statement is out of the nesting limit's reach from
    // here runs without that check; that is the common case, taken in place.
    int returned_now =
        body.levels >= 0 && ev.depth + body.levels < static_cast<int>(ev.max_depth)
            ? (in_place ? run_body_fast(ev, *body.body) : run_stmt<false>(ev, *body.body))
            : body.body->run(ev, *body.body);
    const Value* result = nullptr;
    if (!ev.failed) {
        if (returned_now == 1 && ev.returned) {
            hold = std::move(ev.returned);
        } else {
            hold = *ev.nil;
        }
        result = hold.get();
    }
    if (ev.returned) [[unlikely]]
        ev.returned.reset();
    ev.frame = saved_frame;
    ev.capsule = saved_capsule;
    ev.receiver = saved_receiver;
    ev.current_suit = saved_suit;
    ev.frames.give_back(cells, count);
    return result;
}

const Value* CompiledRun::enter_aside(Evaluator& ev, const CompiledBody& body, ValueRef* cells,
                                      const Span& span, Object* receiver, const SpacesuitInfo* suit,
                                      ValueRef& hold) {
    ValueRef aside = std::move(ev.returned);
    const Value* result = enter(ev, body, cells, span, receiver, suit, hold);
    ev.returned = std::move(aside);
    return result;
}

ValueRef Evaluator::call_capsule(const CapsuleInfo& info, const CallName& name,
                                 std::vector<ValueRef> args, const Span& span,
                                 Object* callee_receiver, const SpacesuitInfo* suit) {
    return call_body(body_of(info), name, std::move(args), span, callee_receiver, suit);
}

ValueRef Evaluator::call_body(const CompiledBody& body, const CallName& name,
                              std::vector<ValueRef> args, const Span& span, Object* callee_receiver,
                              const SpacesuitInfo* suit) {
    const CapsuleInfo& info = *body.info;
    if (!body.body) {
        fail(span, "capsule " + name.text() + " has no body");
        return {};
    }
    if (args.size() != info.arity) {
        fail(span, takes_message(name.text(), info.arity, args.size()));
        return {};
    }
    // The arguments become the first cells of the frame: shared, not copied.
    ValueRef* cells = frames.take(frame_size(info));
    for (size_t k = 0; k < args.size(); ++k)
        cells[k] = std::move(args[k]);
    give_back(args);
    return run_frame(body, cells, span, callee_receiver, suit);
}

ValueRef Evaluator::run_frame(const CompiledBody& body, ValueRef* cells, const Span& span,
                              Object* callee_receiver, const SpacesuitInfo* suit) {
    ValueRef hold;
    CompiledRun::enter(*this, body, cells, span, callee_receiver, suit, hold);
    return hold;
}

// A capsule an argument calls takes its own frame above this one, so these
// cells stay put.
[[gnu::always_inline]] inline bool CompiledRun::arguments_into(Evaluator& ev, const CompiledExpr& c,
                                                               ValueRef* cells, size_t count) {
    for (size_t k = 0; k < c.args.size(); ++k) {
        const CompiledExpr& arg = *c.args[k];
        if (ev.failed || (!quick(ev, arg, cells[k]) && !run(ev, arg, cells[k]))) {
            ev.frames.give_back(cells, count);
            return false;
        }
    }
    return true;
}

std::vector<ValueRef> CompiledRun::arguments_from(Evaluator& ev, const CompiledExpr& c,
                                                  ValueRef* cells, size_t count) {
    std::vector<ValueRef> args = ev.take_cells();
    args.reserve(c.args.size());
    for (size_t k = 0; k < c.args.size(); ++k)
        args.push_back(std::move(cells[k]));
    ev.frames.give_back(cells, count);
    return args;
}

namespace {

// The body a method call may run without looking the method up: the one the
// spacesuit it met last answered with, when the arguments fit its count.
const CompiledBody* expected_body(const CompiledExpr& c) {
    const CompiledBody* body = c.body;
    return body && body->body && c.args.size() == body->info->arity ? body : nullptr;
}

// Whether a call of `c` on an instance of `suit` runs the method remembered
// for it, visible from where the call stands.
bool remembered(const Evaluator& ev, const CompiledExpr& c, const SpacesuitInfo* suit) {
    return suit && suit == c.seen_suit &&
           (c.seen_method->access != Access::Protected || related(*suit, ev.current_suit));
}

}  // namespace

const Value* CompiledRun::call_refused(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    std::vector<ValueRef> args = ev.take_cells();
    if (!arguments(ev, c, args)) return nullptr;
    hold = ev.call_body(*c.body, CallName{c.name, {}, {}}, std::move(args), c.source->span, nullptr,
                        nullptr);
    return held(ev, hold);
}

const Value* CompiledRun::call(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (too_deep(ev)) return expr_too_deep(ev, c);
    DepthGuard level(ev.depth);
    if (!c.enters) [[unlikely]] {
        if (!c.body) c.body = &ev.body_of(*c.capsule);
        if (!c.body->body || c.args.size() != c.body->info->arity) return call_refused(ev, c, hold);
        c.enters = true;
    }
    const CompiledBody& body = *c.body;
    size_t count = body.cells;
    ValueRef* cells = ev.frames.take(count);
    if (!arguments_into(ev, c, cells, count)) return nullptr;
    return enter(ev, body, cells, c.source->span, nullptr, nullptr, hold, true);
}

const Value* CompiledRun::build(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (too_deep(ev)) return expr_too_deep(ev, c);
    DepthGuard level(ev.depth);
    const SpacesuitInfo& suit = *c.suit;
    if (!c.body && !suit.ctors.empty()) c.body = &ev.body_of(*suit.ctors.back().capsule_info);
    const CompiledBody* last = c.body;
    if (!last || !last->body || c.args.size() != last->info->arity) {
        // No constructor to take the arguments, or a count construct refuses.
        std::vector<ValueRef> args = ev.take_cells();
        if (!arguments(ev, c, args)) return nullptr;
        hold = ev.construct(suit, std::move(args), c.source->span);
        return held(ev, hold);
    }
    // As construct, with the last constructor's arguments evaluated straight
    // into its frame; the fields' initialisers and the constructors before
    // it take their frames above.
    size_t count = last->cells;
    ValueRef* cells = ev.frames.take(count);
    if (!arguments_into(ev, c, cells, count)) return nullptr;
    const Span& span = c.source->span;
    if (!ev.construction_allowed(suit, span)) {
        ev.frames.give_back(cells, count);
        return nullptr;
    }
    DepthGuard construction_level(ev.depth);
    std::shared_ptr<Object> object = ev.start_instance(suit, !c.args.empty(), span);
    const SpacesuitInfo* owner =
        object ? ev.constructor_owner(suit, suit.ctors.back(), span) : nullptr;
    if (!owner) {
        ev.frames.give_back(cells, count);
        return nullptr;
    }
    ValueRef result;
    if (!enter(ev, *last, cells, span, object.get(), owner, result)) return nullptr;
    hold = pooled(Value(std::move(object)));
    return hold.get();
}

// The method a name finds is remembered with the spacesuit it was found in;
// anything out of the ordinary goes to call_object_method, which words it.
ValueRef CompiledRun::call_on(Evaluator& ev, const CompiledExpr& c, Object* object,
                              std::vector<ValueRef> args) {
    const SpacesuitInfo* suit = object ? object->suit : nullptr;
    if (!suit) return ev.call_object_method(object, c.name, std::move(args), c.source->span);
    if (suit != c.seen_suit) {
        const MethodInfo* found = suit->find_method(c.name);
        if (!found) return ev.call_object_method(object, c.name, std::move(args), c.source->span);
        c.seen_suit = suit;
        c.seen_method = found;
        c.body = &ev.body_of(*found->capsule_info);
    }
    const MethodInfo& method = *c.seen_method;
    if (method.access == Access::Protected && !related(*suit, ev.current_suit)) {
        return ev.call_object_method(object, c.name, std::move(args), c.source->span);
    }
    return ev.call_body(*c.body, CallName{suit->name, ".", c.name}, std::move(args), c.source->span,
                        object, method.owner);
}

const Value* CompiledRun::own_method(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    // Without a receiver the walker words the failure before any argument runs.
    if (!ev.receiver) return walk(ev, c, hold);
    if (too_deep(ev)) return expr_too_deep(ev, c);
    DepthGuard level(ev.depth);
    std::vector<ValueRef> args;
    if (const CompiledBody* body = expected_body(c)) {
        size_t count = body->cells;
        ValueRef* cells = ev.frames.take(count);
        if (!arguments_into(ev, c, cells, count)) return nullptr;
        // Every call the arguments made has put the receiver back.
        if (remembered(ev, c, ev.receiver->suit)) {
            return enter(ev, *body, cells, c.source->span, ev.receiver, c.seen_method->owner, hold);
        }
        args = arguments_from(ev, c, cells, count);
    } else {
        args = ev.take_cells();
        if (!arguments(ev, c, args)) return nullptr;
    }
    hold = call_on(ev, c, ev.receiver, std::move(args));
    return held(ev, hold);
}

namespace {

// The receiver of a method call, after its arguments. A local is used where
// it lies, without a handle of its own: a capsule cannot reach its callers'
// cells, so the cell holds the instance until the call returns. Anything else
// is held in `hold`. Null after an error.
const ValueRef* receiver_of(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    size_t index = static_cast<size_t>(c.index);
    if (c.run == &CompiledRun::local && !too_deep(ev) && ev.frame &&
        index < ev.frame->cells.size() && ev.frame->cells[index]) {
        return &ev.frame->cells[index];
    }
    return run(ev, c, hold) ? &hold : nullptr;
}

}  // namespace

namespace {

// The built-in method a call site runs on `receiver`: looked up again only
// when the receiver's kind changes. Null where call_method decides.
const MethodRow* builtin_row(const CompiledExpr& c, const Value& receiver) {
    size_t kind = receiver.index();
    if (kind == c.seen_kind && c.seen_row) return has_body(receiver) ? c.seen_row : nullptr;
    const MethodRow* row = builtin_method(receiver, c.name);
    if (row) {
        c.seen_kind = kind;
        c.seen_row = row;
        c.seen_module = module_of(receiver);
    }
    return row;
}

}  // namespace

const Value* CompiledRun::method(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (too_deep(ev)) return expr_too_deep(ev, c);
    DepthGuard level(ev.depth);
    ValueRef value;
    std::vector<ValueRef> args;
    if (const CompiledBody* body = expected_body(c)) {
        size_t count = body->cells;
        ValueRef* cells = ev.frames.take(count);
        if (!arguments_into(ev, c, cells, count)) return nullptr;
        const ValueRef* receiver = receiver_of(ev, *c.left, value);
        if (!receiver) {
            ev.frames.give_back(cells, count);
            return nullptr;
        }
        const auto* object = std::get_if<std::shared_ptr<Object>>(receiver->get());
        Object* target = object ? object->get() : nullptr;
        if (target && remembered(ev, c, target->suit)) {
            return enter(ev, *body, cells, c.source->span, target, c.seen_method->owner, hold);
        }
        if (receiver != &value) value = *receiver;
        args = arguments_from(ev, c, cells, count);
    } else {
        args = ev.take_cells();
        if (!arguments(ev, c, args)) return nullptr;
        if (!run(ev, *c.left, value)) return nullptr;
    }
    return call_with(ev, c, value, args, hold);
}

const Value* CompiledRun::call_with(Evaluator& ev, const CompiledExpr& c, const ValueRef& value,
                                    std::vector<ValueRef>& args, ValueRef& hold) {
    // An instance answers with its own capsules; size() and every other kind
    // go to the built-in methods.
    const auto* object = std::get_if<std::shared_ptr<Object>>(value.get());
    if (object && *object && (*object)->suit && c.name != "size") {
        hold = call_on(ev, c, object->get(), std::move(args));
    } else if (const MethodRow* row = builtin_row(c, *value)) {
        hold = run_row(ev, *row, value, c.seen_module, args, c.source->span);
        ev.give_back(args);
    } else {
        const Expr& receiver_expr =
            *std::get_if<Member>(&std::get_if<Call>(&c.source->node)->callee->node)->object;
        hold = ev.call_method(value, receiver_expr, c.name, std::move(args), c.source->span);
    }
    return held(ev, hold);
}

// a.and(b) and a.or(b): the argument runs first and then the receiver, as
// for every method call; two truths are combined here, anything else (an
// instance's own capsule of that name, a wrong kind) takes the method call's
// own steps with the values in hand.
const Value* CompiledRun::logic(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (too_deep(ev)) return expr_too_deep(ev, c);
    DepthGuard level(ev.depth);
    // The argument is read where it lies when the receiver, which runs
    // between, changes nothing; a receiver that compares two whole numbers
    // gives its truth without a handle.
    const CompiledExpr& arg_expr = *c.args[0];
    ValueRef arg;
    const Value* y = operand(ev, arg_expr, arg, c.left->pure);
    if (!y || !ev.errors.empty()) return nullptr;
    ValueRef value;
    const Value* x = nullptr;
    Whole quick;
    if (c.left->run == &CompiledRun::binary && leaf_whole(ev, *c.left, quick) &&
        quick.kind == Whole::Truth) {
        x = ev.truths[quick.truth]->get();
        if (const bool* b = std::get_if<bool>(y)) {
            hold = *ev.truths[c.op == BinOp::Eq ? quick.truth && *b : quick.truth || *b];
            return hold.get();
        }
        value = *ev.truths[quick.truth];
    } else {
        x = operand(ev, *c.left, value, true);
        if (!x) return nullptr;
    }
    const bool* xb = std::get_if<bool>(x);
    const bool* yb = std::get_if<bool>(y);
    if (xb && yb) {
        hold = *ev.truths[c.op == BinOp::Eq ? *xb && *yb : *xb || *yb];
        return hold.get();
    }
    // The values in hand are handed on in handles of their own.
    if (!arg) arg = leaf_handle(ev, arg_expr);
    if (!value) value = leaf_handle(ev, *c.left);
    std::vector<ValueRef> args = ev.take_cells();
    args.push_back(std::move(arg));
    return call_with(ev, c, value, args, hold);
}

bool element_fits(const Type& type, std::string_view method, const std::vector<ValueRef>& args) {
    if (type.args.empty()) return true;
    if (type.name != "map") return fits(type.args[0], *args[0]);
    if (!fits(type.args[0], *args[0])) return false;
    return method != "set" || type.args.size() < 2 || fits(type.args[1], *args[1]);
}

// set, append and remove: the arguments first, as for every member call, then
// the walker's own decision between a change through the receiver's place and
// a spacesuit's method of that name.
const Value* CompiledRun::mutate(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (too_deep(ev)) return expr_too_deep(ev, c);
    DepthGuard level(ev.depth);
    std::vector<ValueRef> args = ev.take_cells();
    if (!arguments(ev, c, args)) return nullptr;
    return change(ev, c, args, hold);
}

// A change through a field of the running instance, while only this thread
// can reach the instance: the field's declared container takes the change
// where it lies, as the walker's change through the field's place would.
// Anything else (a shared instance, a field of another type, arguments that
// do not fit) takes that general path, which words what is wrong.
const Value* CompiledRun::mutate_field(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (too_deep(ev)) return expr_too_deep(ev, c);
    DepthGuard level(ev.depth);
    std::vector<ValueRef> args = ev.take_cells();
    if (!arguments(ev, c, args)) return nullptr;
    Object* object = ev.receiver;
    size_t index = static_cast<size_t>(c.index);
    if (object && object->suit && !object->is_shared() && index < object->field_count &&
        index < object->suit->fields.size()) {
        const Type& type = object->suit->fields[index].type;
        bool map = c.name != "append";
        if (type.family == "container" && (type.name == "map") == map &&
            args.size() == (c.name == "set" ? 2u : 1u) && element_fits(type, c.name, args)) {
            std::string error;
            if (!Mutation{c.name, args}(object->fields[index].unsynchronized(), error)) {
                ev.fail(c.source->span, std::move(error));
                return nullptr;
            }
            ev.give_back(args);
            hold = *ev.nil;
            return hold.get();
        }
    }
    return change(ev, c, args, hold);
}

const Value* CompiledRun::module_call(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (too_deep(ev)) return expr_too_deep(ev, c);
    DepthGuard level(ev.depth);
    std::vector<ValueRef> args = ev.take_cells();
    if (!arguments(ev, c, args)) return nullptr;
    hold = ev.call_module_function(c.module, *c.path, std::move(args), c.source->span);
    return held(ev, hold);
}

const Value* CompiledRun::change(Evaluator& ev, const CompiledExpr& c, std::vector<ValueRef>& args,
                                 ValueRef& hold) {
    size_t index = static_cast<size_t>(c.index);
    if (c.type && ev.frame && ev.capsule && index < ev.frame->cells.size() &&
        index < ev.capsule->slot_types.size() && element_fits(*c.type, c.name, args)) {
        std::string error;
        if (!Mutation{c.name, args}(ev.frame->cells[index], error)) {
            ev.fail(c.source->span, std::move(error));
            return nullptr;
        }
        ev.give_back(args);
        hold = nil_value();
        return hold.get();
    }
    const Expr& receiver_expr =
        *std::get_if<Member>(&std::get_if<Call>(&c.source->node)->callee->node)->object;
    hold = ev.call_mutating_name(receiver_expr, c.name, args, c.source->span);
    ev.give_back(args);
    return held(ev, hold);
}

namespace {

// The cell of the local a change goes through, while the running frame is
// its own; null otherwise, and the general path words what is wrong.
ValueRef* changed_cell(Evaluator& ev, const CompiledExpr& c) {
    if (!own_local(ev, c.index)) return nullptr;
    ValueRef* cell = &ev.frame->cells[static_cast<size_t>(c.index)];
    return *cell ? cell : nullptr;
}

// One argument of a change, run as `arguments` runs each.
bool argument(Evaluator& ev, const CompiledExpr& arg, ValueRef& out) {
    if (!ev.errors.empty()) return false;
    return CompiledRun::quick(ev, arg, out) || run(ev, arg, out);
}

}  // namespace

namespace {

// The item an append stores, or the value a set stores. A number that only a
// local holds is stored as a copy in a block of its own rather than shared:
// the local's next value (a loop counter's i = i + 1) then takes the local's
// block in place, so the change costs one block either way but no reference
// counting on the local's.
bool stored_item(Evaluator& ev, const CompiledExpr& arg, ValueRef& out) {
    if (arg.run == &CompiledRun::local && ev.errors.empty() && !too_deep(ev) && ev.frame &&
        static_cast<size_t>(arg.index) < ev.frame->cells.size()) {
        const ValueRef& cell = ev.frame->cells[static_cast<size_t>(arg.index)];
        if (const Number* number = cell ? std::get_if<Number>(cell.get()) : nullptr) {
            if (cell.use_count() == 1) {
                store_number(out, *number);
            } else {
                out = cell;
            }
            return true;
        }
    }
    return argument(ev, arg, out);
}

}  // namespace

// xs.append(e) on a local list: the item goes straight onto a body only the
// local holds; every other case takes the general path with the item made.
const Value* CompiledRun::append_local(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (too_deep(ev)) return expr_too_deep(ev, c);
    if (append_whole(ev, c)) {
        hold = *ev.nil;
        return hold.get();
    }
    DepthGuard level(ev.depth);
    ValueRef item;
    if (!stored_item(ev, *c.args[0], item)) return nullptr;
    if (ValueRef* cell = changed_cell(ev, c)) {
        auto* items = sole_body<std::vector<ValueRef>>(*cell);
        if (items && (c.type->args.empty() || fits_as(c.fit, c.type->args[0], *item))) {
            items->push_back(std::move(item));
            hold = *ev.nil;
            return hold.get();
        }
    }
    std::vector<ValueRef> args = ev.take_cells();
    args.push_back(std::move(item));
    return change(ev, c, args, hold);
}

// m.set(k, v) on a local map, likewise.
const Value* CompiledRun::set_local(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (too_deep(ev)) return expr_too_deep(ev, c);
    DepthGuard level(ev.depth);
    ValueRef key, value;
    if (!argument(ev, *c.args[0], key) || !stored_item(ev, *c.args[1], value)) return nullptr;
    if (ValueRef* cell = changed_cell(ev, c)) {
        MapBody* body = sole_body<MapBody>(*cell);
        const std::vector<Type>& types = c.type->args;
        if (body && (types.empty() || fits_as(c.fit, types[0], *key)) &&
            (types.size() < 2 || fits(types[1], *value))) {
            // A key of the wrong kind leaves the body as it was, and the
            // general path words it.
            MapFault fault = MapFault::kNone;
            if (map_put(*body, std::move(key), std::move(value), fault)) {
                hold = *ev.nil;
                return hold.get();
            }
        }
    }
    std::vector<ValueRef> args = ev.take_cells();
    args.push_back(std::move(key));
    args.push_back(std::move(value));
    return change(ev, c, args, hold);
}

}  // namespace corvantis
