// Running compiled capsule bodies (see eval/compiled.h). Every function here
// takes the same steps, checks and messages as the tree walker's path for the
// same node; where an operand is not of the common kind, the walker's own
// helpers finish the job, so a message reads the same whichever path ran.
#include <mutex>
#include <string>
#include <utility>

#include "eval/activation.h"
#include "eval/compiled.h"
#include "eval/compiled_steps.h"
#include "eval/maps.h"
#include "runtime/interrupt.h"

namespace corvantis {

using namespace compiled_steps;

// A whole number's value: a lasting one without a call when it is small.
[[gnu::always_inline]] inline ValueRef CompiledRun::whole_value(const Evaluator& ev, long long v) {
    if (v >= kLastingMin && v <= kLastingMax) return ev.small_ints[v - kLastingMin];
    return number_value(v);
}

// An operand that is a local or a literal, read where it lies; null when
// reading it needs a message, which the general path then words.
[[gnu::always_inline]] inline const Value* CompiledRun::leaf(const Evaluator& ev,
                                                             const CompiledExpr& c) {
    if (c.run == &CompiledRun::constant) return c.constant.get();
    size_t index = static_cast<size_t>(c.index);
    return ev.frame && index < ev.frame->cells.size() ? ev.frame->cells[index].get() : nullptr;
}

// A leaf operand's value as a whole number in 64 bits; false when it is not
// one or reading it needs a message.
namespace {

[[gnu::always_inline]] inline bool leaf_whole_operand(const Evaluator& ev, const CompiledExpr& c,
                                                      long long& out) {
    if (c.whole_literal) {
        out = c.whole;
        return true;
    }
    const Value* value = CompiledRun::leaf(ev, c);
    const Number* number = value ? std::get_if<Number>(value) : nullptr;
    return number && number->small_whole(out);
}

}  // namespace

// Two leaf operands that are whole numbers in 64 bits, worked out without a
// call or a handle; false, having changed nothing, for anything else.
[[gnu::always_inline]] inline bool CompiledRun::leaf_whole(const Evaluator& ev,
                                                           const CompiledExpr& c, Whole& out) {
    // The operator and its operands each count one level.
    if (!c.leaves || ev.depth + 1 >= static_cast<int>(ev.max_depth)) return false;
    long long x = 0, y = 0;
    if (!leaf_whole_operand(ev, *c.left, x) || !leaf_whole_operand(ev, *c.right, y)) return false;
    out = whole_fast(c.op, x, y);
    return out.kind != Whole::None;
}

// A local, or an operator on locals and literals that stays in whole
// numbers, worked out without a call; null when the record's own function
// has to run. Takes the same checks as those functions.
[[gnu::always_inline]] inline const Value* CompiledRun::quick(const Evaluator& ev,
                                                              const CompiledExpr& c,
                                                              ValueRef& hold) {
    if (c.run == &CompiledRun::local) {
        size_t index = static_cast<size_t>(c.index);
        if (ev.depth < static_cast<int>(ev.max_depth) && ev.frame &&
            index < ev.frame->cells.size()) {
            const ValueRef& cell = ev.frame->cells[index];
            if (cell && c.borrow) return cell.get();
            if (cell) {
                hold = cell;
                return hold.get();
            }
        }
    } else if (c.run == &CompiledRun::binary) {
        Whole whole;
        if (leaf_whole(ev, c, whole)) {
            // Assigned in two branches rather than through ?:, which would
            // make a temporary handle first.
            if (whole.kind == Whole::Truth) {
                hold = *ev.truths[whole.truth];
            } else {
                hold = whole_value(ev, whole.integer);
            }
            return hold.get();
        }
    }
    return nullptr;
}

namespace {

bool related(const SpacesuitInfo& a, const SpacesuitInfo* b) {
    return b && (a.is_a(b->name) || b->is_a(a.name));
}

[[gnu::always_inline]] inline bool condition(Evaluator& ev, const CompiledExpr& c, bool& out) {
    Whole quick;
    if (c.run == &CompiledRun::binary && CompiledRun::leaf_whole(ev, c, quick) &&
        quick.kind == Whole::Truth) {
        out = quick.truth;
        return true;
    }
    ValueRef hold;
    const Value* value = run(ev, c, hold);
    if (!value) return false;
    if (const bool* b = std::get_if<bool>(value)) {
        out = *b;
        return true;
    }
    return ev.condition_of(*value, *c.source, out);
}

}  // namespace

// An operand's temporary number that nothing but this operator holds, moved
// into `hold` to take the operator's result in its own block; null when there
// is none. Only operators make temporaries, always as non-const values.
Number* spare_number(const CompiledExpr& c, ValueRef& left, ValueRef& right, ValueRef& hold) {
    ValueRef* spare = c.left_temp && left.use_count() == 1     ? &left
                      : c.right_temp && right.use_count() == 1 ? &right
                                                               : nullptr;
    if (!spare) return nullptr;
    hold = std::move(*spare);
    return std::get_if<Number>(const_cast<Value*>(hold.get()));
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

const Value* CompiledRun::binary(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    Whole quick;
    if (leaf_whole(ev, c, quick)) {
        if (quick.kind == Whole::Truth) {
            hold = *ev.truths[quick.truth];
        } else {
            hold = whole_value(ev, quick.integer);
        }
        return hold.get();
    }
    if (too_deep(ev)) return expr_too_deep(ev, c);
    DepthGuard level(ev.depth);
    ValueRef left_hold, right_hold;
    const Value* left = run(ev, *c.left, left_hold);
    if (!left) return nullptr;
    const Value* right = run(ev, *c.right, right_hold);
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
                    hold = whole_value(ev, whole.integer);
                }
                return hold.get();
            }
            if (whole.kind == Whole::Truth) {
                hold = *ev.truths[whole.truth];
                return hold.get();
            }
        }
        if (c.op == BinOp::Add || c.op == BinOp::Sub || c.op == BinOp::Mul) {
            Number result = c.op == BinOp::Add   ? Number::add(*a, *b)
                            : c.op == BinOp::Sub ? Number::sub(*a, *b)
                                                 : Number::mul(*a, *b);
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

// A block's steps. Taken in place wherever a block is run by a call or a
// branch, the most common places, which saves a call for every capsule body.
[[gnu::always_inline]] inline int run_block(Evaluator& ev, const CompiledStmt& c) {
    if (stmt_refused(ev, c)) return 0;
    DepthGuard level(ev.depth);
    for (const CompiledStmt* stmt : c.stmts) {
        if (!ev.errors.empty()) return 0;
        if (stmt->run(ev, *stmt) == 1) return 1;
    }
    return 0;
}

// Runs a statement, a block in place.
[[gnu::always_inline]] inline int run_stmt(Evaluator& ev, const CompiledStmt& c) {
    return c.run == &CompiledRun::block ? run_block(ev, c) : c.run(ev, c);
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
    const SpacesuitInfo* suit, ValueRef& hold) {
    const CapsuleInfo& info = *body.info;
    size_t count = Evaluator::frame_size(info);
    for (size_t k = 0; k < body.param_fits.size(); ++k) {
        const ValueRef& arg = cells[k];
        if (!arg || !fits_as(body.param_fits[k], info.slot_types[k], *arg)) [[unlikely]] {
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
    int returned_now = run_stmt(ev, *body.body);
    const Value* result = nullptr;
    if (ev.errors.empty()) {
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
        if (!ev.errors.empty() || (!quick(ev, arg, cells[k]) && !run(ev, arg, cells[k]))) {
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
    if (!c.body) c.body = &ev.body_of(*c.capsule);
    const CompiledBody& body = *c.body;
    if (!body.body || c.args.size() != body.info->arity) [[unlikely]] {
        return call_refused(ev, c, hold);
    }
    size_t count = Evaluator::frame_size(*body.info);
    ValueRef* cells = ev.frames.take(count);
    if (!arguments_into(ev, c, cells, count)) return nullptr;
    return enter(ev, body, cells, c.source->span, nullptr, nullptr, hold);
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
    size_t count = Evaluator::frame_size(*last->info);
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
        size_t count = Evaluator::frame_size(*body->info);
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

const Value* CompiledRun::method(Evaluator& ev, const CompiledExpr& c, ValueRef& hold) {
    if (too_deep(ev)) return expr_too_deep(ev, c);
    DepthGuard level(ev.depth);
    ValueRef value;
    std::vector<ValueRef> args;
    if (const CompiledBody* body = expected_body(c)) {
        size_t count = Evaluator::frame_size(*body->info);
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
    // An instance answers with its own capsules; size() and every other kind
    // go to the built-in methods.
    const auto* object = std::get_if<std::shared_ptr<Object>>(value.get());
    if (object && *object && (*object)->suit && c.name != "size") {
        hold = call_on(ev, c, object->get(), std::move(args));
    } else {
        const Expr& receiver_expr =
            *std::get_if<Member>(&std::get_if<Call>(&c.source->node)->callee->node)->object;
        hold = ev.call_method(value, receiver_expr, c.name, std::move(args), c.source->span);
    }
    return held(ev, hold);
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
    size_t index = static_cast<size_t>(c.index);
    if (!ev.frame || !ev.capsule || index >= ev.frame->cells.size() ||
        index >= ev.capsule->slot_types.size()) {
        return nullptr;
    }
    ValueRef* cell = &ev.frame->cells[index];
    return *cell ? cell : nullptr;
}

// One argument of a change, run as `arguments` runs each.
bool argument(Evaluator& ev, const CompiledExpr& arg, ValueRef& out) {
    if (!ev.errors.empty()) return false;
    return CompiledRun::quick(ev, arg, out) || run(ev, arg, out);
}

// The body behind a local's value, when the cell and the value are its only
// holders, so that nobody else can see it change.
template <class Body>
Body* sole_body(const ValueRef& cell) {
    const auto* body = std::get_if<std::shared_ptr<const Body>>(cell.get());
    if (!body || !*body || cell.use_count() != 1 || body->use_count() != 1) return nullptr;
    // Bodies are made as mutable objects and only handed out as const.
    return const_cast<Body*>(body->get());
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
            std::string error;
            if (map_put(*body, std::move(key), std::move(value), error)) {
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

// ---- statements ----------------------------------------------------------------

int CompiledRun::walk_stmt(Evaluator& ev, const CompiledStmt& c) {
    return ev.exec(*c.source);
}

int CompiledRun::block(Evaluator& ev, const CompiledStmt& c) {
    return run_block(ev, c);
}

int CompiledRun::expr_stmt(Evaluator& ev, const CompiledStmt& c) {
    if (stmt_refused(ev, c)) return 0;
    DepthGuard level(ev.depth);
    ValueRef hold;
    c.expr->run(ev, *c.expr, hold);
    return 0;
}

int CompiledRun::return_value(Evaluator& ev, const CompiledStmt& c) {
    if (stmt_refused(ev, c)) return 0;
    DepthGuard level(ev.depth);
    ValueRef hold;
    if ((!CompiledRun::quick(ev, *c.expr, hold) && !run(ev, *c.expr, hold)) || !hold) return 0;
    ev.returned = std::move(hold);
    return 1;
}

int CompiledRun::branch(Evaluator& ev, const CompiledStmt& c) {
    if (stmt_refused(ev, c)) return 0;
    DepthGuard level(ev.depth);
    bool yes = false;
    if (!condition(ev, *c.expr, yes)) return 0;
    const CompiledStmt* next = yes ? c.first : c.second;
    return next ? run_stmt(ev, *next) : 0;
}

int CompiledRun::while_loop(Evaluator& ev, const CompiledStmt& c) {
    if (stmt_refused(ev, c)) return 0;
    DepthGuard level(ev.depth);
    for (;;) {
        bool yes = false;
        if (!condition(ev, *c.expr, yes) || !yes) return 0;
        if (c.first && c.first->run(ev, *c.first) == 1) return 1;
        if (!ev.errors.empty()) return 0;
    }
}

int CompiledRun::for_loop(Evaluator& ev, const CompiledStmt& c) {
    if (stmt_refused(ev, c)) return 0;
    DepthGuard level(ev.depth);
    if (c.init && c.init->run(ev, *c.init) == 1) return 1;
    if (!ev.errors.empty()) return 0;
    for (;;) {
        bool yes = true;
        if (c.expr && (!condition(ev, *c.expr, yes) || !yes)) return 0;
        if (c.first && c.first->run(ev, *c.first) == 1) return 1;
        if (!ev.errors.empty()) return 0;
        if (c.second && c.second->run(ev, *c.second) == 1) return 1;
        if (!ev.errors.empty()) return 0;
    }
}

namespace {

// Stores a declared local's first value in its cell.
int bind(Evaluator& ev, const CompiledStmt& c, ValueRef value) {
    if (ev.frame && static_cast<size_t>(c.index) < ev.frame->cells.size()) {
        ev.frame->cells[static_cast<size_t>(c.index)] = std::move(value);
        return 0;
    }
    ev.write_slot(Slot{c.index, std::string(), std::string(c.name), true}, std::move(value),
                  c.source->span);
    return 0;
}

}  // namespace

int CompiledRun::declare(Evaluator& ev, const CompiledStmt& c) {
    if (stmt_refused(ev, c)) return 0;
    DepthGuard level(ev.depth);
    ValueRef value;
    if (!run(ev, *c.expr, value)) return 0;
    if (!fits_as(c.fit, *c.type, *value)) {
        ev.fail(c.expr->source->span, "cannot initialise " + unparse(*c.type) + " " +
                                          std::string(c.name) + " with " + to_string(*value));
        return 0;
    }
    return bind(ev, c, std::move(value));
}

int CompiledRun::declare_default(Evaluator& ev, const CompiledStmt& c) {
    if (stmt_refused(ev, c)) return 0;
    DepthGuard level(ev.depth);
    return bind(ev, c, default_ref(*c.type));
}

int CompiledRun::assign_local(Evaluator& ev, const CompiledStmt& c) {
    size_t index = static_cast<size_t>(c.index);
    // Outside its own frame the walker's general path words what is wrong.
    if (!ev.frame || !ev.capsule || index >= ev.frame->cells.size() ||
        index >= ev.capsule->slot_types.size()) {
        return ev.exec(*c.source);
    }
    if (stmt_refused(ev, c)) return 0;
    DepthGuard level(ev.depth);
    ValueRef value;
    if (!run(ev, *c.expr, value)) return 0;
    if (!fits_as(c.fit, *c.type, *value)) {
        ev.fail(c.expr->source->span, "cannot assign " + to_string(*value) + " to " +
                                          unparse(*c.type) + " " + std::string(c.name));
        return 0;
    }
    ev.frame->cells[index] = std::move(value);
    return 0;
}

namespace {

// i = i + 1 and the like: a whole number only the variable holds, and a whole
// literal, worked out where the number lies, with no operand to run. False,
// having changed nothing, when the general path has to take the statement.
[[gnu::always_inline]] inline bool step_in_place(const Evaluator& ev, const CompiledStmt& c) {
    const CompiledExpr& binary = *c.expr;
    size_t index = static_cast<size_t>(c.index);
    // The statement, its operator and the literal each count one level.
    if (!binary.right->whole_literal || !ev.frame || index >= ev.frame->cells.size() ||
        ev.depth + 2 >= static_cast<int>(ev.max_depth) || interrupt_requested()) {
        return false;
    }
    const ValueRef& cell = ev.frame->cells[index];
    if (cell.use_count() != 1) return false;
    // Only the evaluator makes values with a count of their own, always as
    // non-const ones.
    auto* number = std::get_if<Number>(const_cast<Value*>(cell.get()));
    long long x = 0;
    if (!number || !number->small_whole(x)) return false;
    Whole whole = whole_fast(binary.op, x, binary.right->whole);
    if (whole.kind != Whole::Integer) return false;
    *number = Number::from_small(whole.integer, 0);
    return true;
}

}  // namespace

namespace {

// Stores a + b, a - b or a * b (`op`) into `cell`, which holds a: a value only
// the cell holds takes its successor in place, in its own block.
void step_number(ValueRef& cell, BinOp op, const Number& a, const Number& b) {
    long long x = 0, y = 0;
    Number result;
    Whole whole;
    if (a.small_whole(x) && b.small_whole(y)) whole = whole_fast(op, x, y);
    if (whole.kind == Whole::Integer) {
        result = Number::from_small(whole.integer, 0);
    } else {
        result = op == BinOp::Add   ? Number::add(a, b)
                 : op == BinOp::Sub ? Number::sub(a, b)
                                    : Number::mul(a, b);
    }
    if (cell.use_count() == 1) {
        *std::get_if<Number>(const_cast<Value*>(cell.get())) = std::move(result);
    } else {
        cell = number_value(result);
    }
}

}  // namespace

int CompiledRun::update_local(Evaluator& ev, const CompiledStmt& c) {
    if (step_in_place(ev, c)) return 0;
    return update_general(ev, c);
}

int CompiledRun::update_general(Evaluator& ev, const CompiledStmt& c) {
    size_t index = static_cast<size_t>(c.index);
    // The statement, its operator and the operator's left operand each count
    // one level; near the limit, or off the common path, the general
    // assignment takes every step in turn.
    if (!ev.frame || !ev.capsule || index >= ev.frame->cells.size() ||
        index >= ev.capsule->slot_types.size() || !ev.frame->cells[index] ||
        ev.depth + 2 >= static_cast<int>(ev.max_depth) || interrupt_requested()) {
        return assign_local(ev, c);
    }
    const CompiledExpr& binary = *c.expr;
    DepthGuard statement_level(ev.depth);
    DepthGuard operator_level(ev.depth);
    ValueRef right_hold;
    const Value* right = run(ev, *binary.right, right_hold);
    if (!right) return 0;
    // The right operand changes no variable, so the cell still holds the value
    // it held when the statement began.
    ValueRef& cell = ev.frame->cells[index];
    const Number* a = std::get_if<Number>(cell.get());
    const Number* b = std::get_if<Number>(right);
    if (a && b) {
        step_number(cell, binary.op, *a, *b);
        return 0;
    }
    const auto& node = *std::get_if<Binary>(&binary.source->node);
    ValueRef value = ev.apply_binary(binary.op, node.op, *cell, *right, binary.source->span);
    if (!value || !ev.errors.empty()) return 0;
    if (!fits_as(c.fit, *c.type, *value)) {
        ev.fail(binary.source->span, "cannot assign " + to_string(*value) + " to " +
                                         unparse(*c.type) + " " + std::string(c.name));
        return 0;
    }
    cell = std::move(value);
    return 0;
}

int CompiledRun::assign_field(Evaluator& ev, const CompiledStmt& c) {
    if (stmt_refused(ev, c)) return 0;
    DepthGuard level(ev.depth);
    ValueRef value;
    if (!run(ev, *c.expr, value)) return 0;
    size_t index = static_cast<size_t>(c.index);
    Object* object = ev.receiver;
    if (object && object->suit && index < object->suit->fields.size()) {
        const Type& type = object->suit->fields[index].type;
        if (!fits(type, *value)) {
            ev.fail(c.expr->source->span, "cannot assign " + to_string(*value) + " to " +
                                              unparse(type) + " " + std::string(c.name));
            return 0;
        }
    }
    const Span& target_span = std::get_if<Assign>(&c.source->node)->target->span;
    if (object && index < object->field_count) {
        object->set_field(index, std::move(value));
        return 0;
    }
    ev.write_slot(Slot{field_code(index), std::string(), std::string(c.name), true},
                  std::move(value), target_span);
    return 0;
}

int CompiledRun::update_field(Evaluator& ev, const CompiledStmt& c) {
    size_t index = static_cast<size_t>(c.index);
    Object* object = ev.receiver;
    // Only a number field of an instance no other thread can reach is
    // changed where it lies. The statement, its operator and the operator's
    // left operand each count one level; near the limit, or off the common
    // path, the general assignment takes every step in turn.
    if (!object || object->is_shared() || !object->suit || index >= object->field_count ||
        index >= object->suit->fields.size() || ev.depth + 2 >= static_cast<int>(ev.max_depth)) {
        return assign_field(ev, c);
    }
    ValueRef& cell = object->fields[index].unsynchronized();
    const Number* a = cell ? std::get_if<Number>(cell.get()) : nullptr;
    if (!a) return assign_field(ev, c);
    if (stmt_refused(ev, c)) return 0;
    const CompiledExpr& binary = *c.expr;
    DepthGuard statement_level(ev.depth);
    DepthGuard operator_level(ev.depth);
    ValueRef right_hold;
    const Value* right = run(ev, *binary.right, right_hold);
    if (!right) return 0;
    // The right operand runs nothing and changes no variable, so the field
    // still holds the value it held when the statement began.
    const Number* b = std::get_if<Number>(right);
    const Type& type = object->suit->fields[index].type;
    if (!b || !fits(type, *cell)) {
        const auto& node = *std::get_if<Binary>(&binary.source->node);
        ValueRef value = ev.apply_binary(binary.op, node.op, *cell, *right, binary.source->span);
        if (!value || !ev.errors.empty()) return 0;
        if (!fits(type, *value)) {
            ev.fail(binary.source->span, "cannot assign " + to_string(*value) + " to " +
                                             unparse(type) + " " + std::string(c.name));
            return 0;
        }
        cell = std::move(value);
        return 0;
    }
    step_number(cell, binary.op, *a, *b);
    return 0;
}

}  // namespace corvantis
