// Calls: how a call expression finds its target, capsule calls with their own
// frame, the building of spacesuit instances and the methods of an instance.
//
// Every capsule call and every field phase of a construction runs inside an
// Activation, which saves the evaluator's context and puts it back on every
// way out, so a failure deep inside a call leaves the caller's context intact.
#include <string>
#include <utility>

#include "eval/activation.h"
#include "eval/display.h"
#include "eval/evaluator.h"
#include "eval/modules.h"
#include "eval/types.h"

namespace corvantis {

// Only the expected count picks the singular: expected 1 and given 3 reads "f takes 1 argument,
// got 3", and expected 0 reads "f takes 0 arguments, got 3".
std::string takes_message(std::string_view name, size_t expected, size_t given) {
    return std::string(name) + " takes " + std::to_string(expected) +
           (expected == 1 ? " argument, got " : " arguments, got ") + std::to_string(given);
}

namespace {

// Kinship counts in both directions, so a base may use what a descendant protects and the reverse.
// A null b, which is code running outside a spacesuit, is related to nothing.
bool related(const SpacesuitInfo& a, const SpacesuitInfo* b) {
    return b && (a.is_a(b->name) || b->is_a(a.name));
}

}  // namespace

// Joins the pieces only when the text is wanted. A plain capsule leaves sep and tail empty, a
// method gives suit name, "." and method name, and a constructor puts "'s constructor" in sep.
std::string CallName::text() const {
    std::string out(head);
    out.append(sep).append(tail);
    return out;
}

std::string arity_message(std::string_view module, std::string_view name, size_t expected,
                          size_t given) {
    std::string qualified(module);
    qualified.append(".").append(name);
    return takes_message(qualified, expected, given);
}

// The vector handed out is empty either way; a spare one only brings capacity left from an earlier
// use, since give_back clears it before storing it.
std::vector<ValueRef> Evaluator::take_cells() {
    if (spare_cells.empty()) return {};
    std::vector<ValueRef> cells = std::move(spare_cells.back());
    spare_cells.pop_back();
    return cells;
}

// Moves on to the next chunk and takes the first count cells there, leaving the rest of the
// current chunk unused. A request above kChunkCells gets a chunk of exactly its own size, so one
// frame's cells are always contiguous.
ValueRef* FrameStack::take_next(size_t count) {
    if (!chunks.empty()) {
        // The live top is kept in a member, not in the chunk, so it has to be stored before
        // stepping on; back_to_previous reads it back. The very first call has no chunk to store
        // it in.
        chunks[current].top = static_cast<size_t>(top - base);
        ++current;
    }
    // Chunks past the current one are leftovers kept for reuse. If the next is too small, it is
    // dropped together with all those after it, and a fresh one is added at the end.
    if (current < chunks.size() && chunks[current].size < count) chunks.resize(current);
    if (current == chunks.size()) {
        size_t size = count > kChunkCells ? count : kChunkCells;
        chunks.push_back(Chunk{std::make_unique<ValueRef[]>(size), size, 0});
    }
    Chunk& chunk = chunks[current];
    base = chunk.cells.get();
    limit = base + chunk.size;
    top = base + count;
    return base;
}

// Undoes one take_next that stepped on from an earlier chunk, so current must be above 0. The
// chunk being left stays allocated for the next take_next.
void FrameStack::back_to_previous() {
    --current;
    Chunk& chunk = chunks[current];
    base = chunk.cells.get();
    limit = base + chunk.size;
    top = base + chunk.top;
}

// Clearing releases the references at once instead of when the vector is next used. A vector with
// no capacity has nothing worth keeping, and one with room for more than 64 cells is not stored,
// which bounds the memory each spare holds.
void Evaluator::give_back(std::vector<ValueRef>& cells) {
    cells.clear();
    if (cells.capacity() > 0 && cells.capacity() <= 64) spare_cells.push_back(std::move(cells));
}

ValueRef Evaluator::eval_call(const Call& call, const Span& span) {
    if (!call.callee) {
        fail(span, "call has no target");
        return {};
    }
    const Expr& callee = *call.callee;
    if (call.args.size() == 1 && call.args[0]) {
        // A duration literal as the sole argument is settled before anything is evaluated: it is
        // accepted by corvantis.console.display alone, and any other callee reports the misuse at
        // the argument's own span.
        if (const auto* pace = std::get_if<DurationLit>(&call.args[0]->node)) {
            const auto* member = std::get_if<Member>(&callee.node);
            const std::vector<std::string>* parts = member ? path_of(*member) : nullptr;
            if (parts && path_is(*parts, "corvantis.console.display")) {
                return set_display_pace(*pace, span);
            }
            fail(call.args[0]->span, duration_misuse(pace->text));
            return {};
        }
    }
    if (const auto* name = std::get_if<Name>(&callee.node)) return call_named(call, *name, span);
    if (const auto* member = std::get_if<Member>(&callee.node)) {
        return call_member(call, *member, span);
    }
    std::vector<ValueRef> args;
    if (!eval_args(call.args, args)) return {};
    std::vector<std::string> parts;
    if (flatten_path(callee, parts)) return call_module(parts, std::move(args), span);
    fail(span, "this expression is not callable");
    return {};
}

ValueRef Evaluator::call_named(const Call& call, const Name& callee, const Span& span) {
    const std::string& name = callee.name;
    int code = callee.slot;
    // Slot codes from 0 up and those at or below SLOT_FIELD0 stand for variables. The codes
    // between the two ranges mark other kinds of name, and any that is neither a method nor a
    // spacesuit is looked up as a capsule below.
    if (code >= 0 || code <= SLOT_FIELD0) {
        fail(span, name + " is a variable, not a capsule");
        return {};
    }
    if (code == SLOT_METHOD) {
        if (!receiver) {
            fail(span, "internal: " + name + " resolved to a method with no receiver");
            return {};
        }
        std::vector<ValueRef> args = take_cells();
        if (!eval_args(call.args, args)) return {};
        return call_object_method(receiver, name, std::move(args), span);
    }
    if (code == SLOT_SPACESUIT) {
        // Copied out of the table: building the arguments may grow it.
        const SpacesuitInfo*& known = suits_built.at(&callee);
        // The lookup by name runs once per callee node and its result is remembered; a failed one
        // stays null. It comes before the arguments, so an unknown name is reported without
        // running their side effects.
        if (!known) known = resolved->find_suit(name);
        const SpacesuitInfo* suit = known;
        if (!suit) {
            fail(span, "no such spacesuit: " + name);
            return {};
        }
        std::vector<ValueRef> args = take_cells();
        if (!eval_args(call.args, args)) return {};
        return construct(*suit, std::move(args), span);
    }
    const CapsuleInfo*& known = capsules_called.at(&callee);
    if (!known) known = resolved->find(name);
    // Copied for the same reason as the suit above: the reference into the table must not be used
    // once the arguments have been evaluated.
    const CapsuleInfo* info = known;
    if (!info) {
        fail(span, "no such capsule: " + name);
        return {};
    }
    std::vector<ValueRef> args = take_cells();
    if (!eval_args(call.args, args)) return {};
    return call_capsule(*info, CallName{name, {}, {}}, std::move(args), span, {}, nullptr);
}

ValueRef Evaluator::call_member(const Call& call, const Member& callee, const Span& span) {
    // Arguments are evaluated before the receiver, so their side effects come first and a failing
    // argument leaves the receiver unevaluated.
    std::vector<ValueRef> args = take_cells();
    if (!eval_args(call.args, args)) return {};
    if (!callee.object) {
        fail(span, "this expression is not callable");
        return {};
    }
    const Expr& object = *callee.object;
    if (const std::vector<std::string>* parts = path_of(callee)) {
        if (parts->size() < 2 || (*parts)[1] != "library") {
            // The path without its last part is tried as a constant, whose method is then called;
            // otherwise the whole path names a module function. A path whose second part is
            // "library" skips both and has its receiver evaluated as an ordinary value below.
            if (ValueRef constant = module_constant(*parts, parts->size() - 1)) {
                return call_method(constant, object, callee.member, std::move(args), span);
            }
            return call_module(*parts, std::move(args), span);
        }
    }
    // A mutator is given the receiver as an expression, not yet evaluated, unlike the other
    // methods, which get its value.
    if (is_mutator(callee.member)) return call_mutating_name(object, callee.member, args, span);
    ValueRef value = eval(object);
    if (!errors.empty() || !value) return {};
    return call_method(value, object, callee.member, std::move(args), span);
}

// Works left to right and stops at the first failure, leaving the values made so far in out. An
// empty value counts as failure even with no error recorded, so callers must give up on false.
bool Evaluator::eval_args(const std::vector<ExprPtr>& exprs, std::vector<ValueRef>& out) {
    out.reserve(exprs.size());
    for (const ExprPtr& expr : exprs) {
        if (!expr || !errors.empty()) return false;
        ValueRef value = eval(*expr);
        if (!errors.empty() || !value) return false;
        out.push_back(std::move(value));
    }
    return errors.empty();
}

bool Evaluator::construction_allowed(const SpacesuitInfo& suit, const Span& span) {
    // With max_depth 3, a construction starting at depth 2 goes ahead and one starting at depth 3
    // is refused.
    if (depth < static_cast<int>(max_depth)) return true;
    fail(span, "constructing " + suit.name +
                   " nests deeper than corvantis.library.system.max_depth (" +
                   std::to_string(max_depth) + ")");
    return false;
}

// Returns the suit the constructor must run as, or null once the refusal has been reported. A
// constructor without an owner belongs to the suit being built. The check reads current_suit, so
// it must run while that is still the caller's.
const SpacesuitInfo* Evaluator::constructor_owner(const SpacesuitInfo& suit, const MethodInfo& ctor,
                                                  const Span& span) {
    const SpacesuitInfo* owner = ctor.owner ? ctor.owner : &suit;
    if (ctor.access == Access::Protected && !related(suit, current_suit)) {
        fail(span, suit.name +
                       "'s constructor is corvantis.protected, so an instance can only be "
                       "built from inside " +
                       owner->name + " or a spacesuit that inherits from it");
        return nullptr;
    }
    return owner;
}

// Fills the fields in order, then runs every constructor but the last, without arguments. The last
// one is left to construct, which has the arguments. Any failure returns null and the half-built
// instance is let go.
std::shared_ptr<Object> Evaluator::start_instance(const SpacesuitInfo& suit, bool with_args,
                                                  const Span& span) {
    std::shared_ptr<Object> object = make_object(&suit, suit.fields.size());
    {
        // The null frame keeps the caller's locals out of the initializers, and the new instance
        // is their receiver. The block ends before the constructors are looked at, so their access
        // checks see the caller's suit again.
        Activation activation(*this, nullptr, nullptr, object.get(), current_suit);
        for (size_t i = 0; i < suit.fields.size(); ++i) {
            const FieldInfo& field = suit.fields[i];
            // Each initializer runs as the suit that declared the field, so an inherited field is
            // worked out with its owner's access. The activation puts the caller's suit back
            // afterwards.
            current_suit = field.owner ? field.owner : &suit;
            ValueRef value;
            if (field.initializer) {
                value = eval(*field.initializer);
                if (!errors.empty() || !value) return {};
                if (!fits(field.type, *value)) {
                    fail(field.initializer->span, "cannot initialise " + unparse(field.type) + " " +
                                                      field.name + " with " + to_string(*value));
                    return {};
                }
            } else {
                value = default_ref(field.type);
            }
            // Nothing but this construction can reach the instance yet.
            object->fields[i].unsynchronized() = std::move(value);
        }
    }
    if (suit.ctors.empty() && with_args) {
        fail(span, suit.name + " has no constructor, so it takes no arguments");
        return {};
    }
    // Written as i + 1 < size because size() - 1 would wrap round to a huge number for a suit with
    // no constructors. With three, 0 and 1 run here and 2 runs in construct.
    for (size_t i = 0; i + 1 < suit.ctors.size(); ++i) {
        const MethodInfo& ctor = suit.ctors[i];
        const SpacesuitInfo* owner = constructor_owner(suit, ctor, span);
        if (!owner) return {};
        call_capsule(*ctor.capsule_info, CallName{suit.name, "'s constructor", {}}, {}, span,
                     object.get(), owner);
        if (!errors.empty()) return {};
    }
    return object;
}

ValueRef Evaluator::construct(const SpacesuitInfo& suit, std::vector<ValueRef> args,
                              const Span& span) {
    if (!construction_allowed(suit, span)) return {};
    // Held until the instance is finished, so constructions started by field initializers or
    // constructors count as nested in this one.
    DepthGuard level(depth);
    std::shared_ptr<Object> object = start_instance(suit, !args.empty(), span);
    if (!object) return {};
    if (!suit.ctors.empty()) {
        const MethodInfo& ctor = suit.ctors.back();
        const SpacesuitInfo* owner = constructor_owner(suit, ctor, span);
        if (!owner) return {};
        call_capsule(*ctor.capsule_info, CallName{suit.name, "'s constructor", {}}, std::move(args),
                     span, object.get(), owner);
        // What the constructor returns is ignored; only a recorded error tells that it failed, and
        // the instance is then dropped.
        if (!errors.empty()) return {};
    }
    return pooled(Value(std::move(object)));
}

ValueRef Evaluator::call_object_method(Object* object, std::string_view name,
                                       std::vector<ValueRef> args, const Span& span) {
    if (!object || !object->suit) {
        fail(span, "nil has no methods, so ." + std::string(name) + "() has no receiver");
        return {};
    }
    const SpacesuitInfo& suit = *object->suit;
    // The search starts from the suit the object was built as, not from the one the calling code
    // belongs to.
    const MethodInfo* method = suit.find_method(name);
    if (!method) {
        fail(span, suit.name + " has no method " + std::string(name));
        return {};
    }
    if (method->access == Access::Protected && !related(suit, current_suit)) {
        fail(span, std::string(name) + " is corvantis.protected in " + suit.name +
                       ", so it cannot be called from " +
                       (current_suit ? "spacesuit " + current_suit->name
                                     : std::string("outside a spacesuit")));
        return {};
    }
    // The body runs as the suit that owns the method, which may be an ancestor of the object's,
    // while error texts name the object's own suit.
    return call_capsule(*method->capsule_info, CallName{suit.name, ".", name}, std::move(args),
                        span, object, method->owner);
}

}  // namespace corvantis
