// Expressions other than calls and operators: literals, names, member paths,
// indexing and slicing. eval itself stays small, because every level of
// nesting in a program costs one eval frame on the native stack.
#include <memory>
#include <string>
#include <utility>

#include "eval/display.h"
#include "eval/evaluator.h"
#include "eval/helpers.h"
#include "eval/modules.h"
#include "runtime/library.h"
#include "value/maps.h"

namespace corvantis {

// The text carries the limit in force, so with a limit of 200 it ends in "max_depth (200)".
std::string nesting_message(unsigned max_depth) {
    return "expression nests deeper than corvantis.library.system.max_depth (" +
           std::to_string(max_depth) + ")";
}

// Dispatches on the position of the alternative held in expr.node, so the case numbers must follow
// the order of that variant. The get_if results are dereferenced unchecked, and a reordered
// variant would give null there. A failure is recorded with fail and answered with an empty ref,
// which callers test for before using the result.
ValueRef Evaluator::eval(const Expr& expr) {
    // Tested before the guard below takes the level: with max_depth 3, depths 0, 1 and 2 go on and
    // depth 3 is refused.
    if (depth >= static_cast<int>(max_depth)) {
        fail(expr.span, nesting_message(max_depth));
        return {};
    }
    // Every case returns its call's result directly, so the result is built
    // in place rather than moved through a local.
    DepthGuard level(depth);
    switch (expr.node.index()) {
        case 0:
        case 1:
            return eval_constant(expr);
        case 2:
            return nil_value();
        case 3:
            return eval_name(*std::get_if<Name>(&expr.node), expr.span);
        case 4:
            return eval_member(*std::get_if<Member>(&expr.node), expr.span);
        case 5:
            return eval_call(*std::get_if<Call>(&expr.node), expr.span);
        case 6:
            return eval_index(*std::get_if<Index>(&expr.node), expr.span);
        case 7:
            return eval_slice(*std::get_if<Slice>(&expr.node), expr.span);
        case 8:
            return eval_unary(*std::get_if<Unary>(&expr.node), expr.span);
        case 9:
            return eval_binary(*std::get_if<Binary>(&expr.node), expr.span);
        case 10:
            fail(expr.span, duration_misuse(std::get_if<DurationLit>(&expr.node)->text));
            return {};
        default:
            fail(expr.span, "unhandled expression");
            return {};
    }
}

// Builds a literal's value on first use and keeps it under the node's address, so a literal inside
// a loop is built once. The node must therefore stay at its address for as long as the table is
// used. The reference returned points into that table.
const ValueRef& Evaluator::eval_constant(const Expr& expr) {
    ValueRef& cached = constants.at(&expr);
    if (!cached) {
        if (const auto* number = std::get_if<NumberLit>(&expr.node)) {
            cached = number_value(number->value);
        } else {
            // Whatever is not a NumberLit is taken to be a StringLit without a check, so only
            // those two kinds may be passed in.
            cached = pooled(make_string(std::get_if<StringLit>(&expr.node)->value));
        }
    }
    return cached;
}

// A slot code of zero or more is a cell number in the current frame, and negative codes stand for
// the other kinds of name. The branches for cells and fields return only on success; a missing
// frame or receiver, a number out of range or an empty value falls through to read_slot at the
// end.
ValueRef Evaluator::eval_name(const Name& name, const Span& span) {
    int code = name.slot;
    if (code >= 0) {
        if (frame && static_cast<size_t>(code) < frame->cells.size()) {
            const ValueRef& cell = frame->cells[static_cast<size_t>(code)];
            // Cells start out empty, so a local read before it was given a value is left for
            // read_slot to report.
            if (cell) return cell;
        }
    } else if (code <= SLOT_FIELD0) {
        // Field codes run downward from SLOT_FIELD0, so the other negative codes must lie between
        // it and zero or this branch would take them for fields.
        size_t number = field_index(code);
        if (receiver && number < receiver->field_count) {
            ValueRef value = receiver->field(number);
            if (value) return value;
        }
    } else if (code == SLOT_BY_NAME) {
        Library::Variable* variable = top_variable(&name, name.name, false);
        // A variable that exists but loads an empty value is reported just like one that was not
        // found.
        if (ValueRef value = variable ? variable->load() : nullptr) return value;
        fail(span, "no such variable: " + name.name);
        return {};
    } else if (code == SLOT_SPACESUIT) {
        fail(span, "spacesuit " + name.name + " cannot be used as a value; build one with " +
                       name.name + "()");
        return {};
    } else if (code == SLOT_METHOD) {
        fail(span, "method " + name.name + " cannot be used as a value; call it with " + name.name +
                       "()");
        return {};
    } else {
        fail(span, "capsule " + name.name + " cannot be used as a value");
        return {};
    }
    // Only the failures are left: read_slot words them.
    return read_slot(Slot{code, std::string(), name.name, true}, name.name, span);
}

// Flattens a chain such as a.b.c into its parts once per node and caches the outcome, including
// the answer that it is no path. Null means the chain has no plain root. The pointer leads into
// the cached Path, so it is good only while that entry stays.
const std::vector<std::string>* Evaluator::path_of(const Member& member) const {
    std::unique_ptr<Path>& path = paths.at(&member);
    if (!path) {
        path = std::make_unique<Path>();
        path->rooted = member.object && flatten_path(*member.object, path->parts);
        // The object's parts are already in place, so the member's own name goes last. Without a
        // root, whatever flatten_path left in parts is hidden by the null result.
        if (path->rooted) path->parts.push_back(member.member);
    }
    return path->rooted ? &path->parts : nullptr;
}

ValueRef Evaluator::eval_member(const Member& member, const Span& span) {
    const std::vector<std::string>* path = path_of(member);
    if (!path) {
        fail(span, "no bare field access in corvantis; call " + member.member + "() instead");
        return {};
    }
    const std::vector<std::string>& parts = *path;
    // The size test comes first because parts[1] is read next. Paths that do not go through
    // library can only name a module constant.
    if (parts.size() < 2 || parts[1] != "library") {
        if (ValueRef constant = module_constant(parts)) return constant;
        fail(span, join_path(parts) + " is a module path, not a value");
        return {};
    }
    // Exactly four parts are needed before parts[2] and parts[3] are read, so
    // corvantis.library.system alone stops here.
    if (parts.size() != 4) {
        fail(span,
             "a library path is corvantis.library.<namespace>.<name>, got " + join_path(parts));
        return {};
    }
    // Only the path is cached; the variable is looked up again at each evaluation.
    if (ValueRef value = Library::instance().get(parts[2], parts[3])) return value;
    fail(span, "no such variable: " + join_path(parts));
    return {};
}

// Evaluates the target before the index, and a failure in the first keeps the second from running.
ValueRef Evaluator::eval_index(const Index& index, const Span& span) {
    if (!index.object || !index.index) {
        fail(span, "malformed index");
        return {};
    }
    ValueRef target = eval(*index.object);
    if (!errors.empty() || !target) return {};
    ValueRef at = eval(*index.index);
    if (!errors.empty() || !at) return {};
    // Storage for an element that exists in no container, as with one character of a string. The
    // pointer from element_at leads either here or into the target, which the local ref keeps
    // alive until the result is copied.
    ValueRef made;
    const ValueRef* element = element_at(*target, *at, span, index.index->span, made);
    if (!element) return {};
    // Only the local may be moved from; an element of a list or map still belongs to its container
    // and is copied.
    return element == &made ? std::move(made) : *element;
}

// Null means the failure has already been reported. Otherwise the pointer is good only while
// target and made live and the container is left unchanged.
const ValueRef* Evaluator::element_at(const Value& target, const Value& at, const Span& span,
                                      const Span& at_span, ValueRef& made) {
    const auto* list = std::get_if<ListBody>(&target);
    long long i = 0;
    // A list read at a whole number within it, the common case, decides
    // nothing else.
    if (list && *list) {
        const auto* number = std::get_if<Number>(&at);
        if (number && number->small_whole(i)) {
            if (const ValueRef* item = list_item(**list, i)) return item;
        }
    }
    if (const auto* map = std::get_if<MapRef>(&target)) {
        if (!is_map_key(at)) {
            fail(at_span,
                 "a map key must be a corvantis.variable.string or corvantis.variable.number, "
                 "got " +
                     to_string(at));
            return nullptr;
        }
        const MapEntry* entry = map_find(**map, at);
        if (!entry) {
            fail(at_span, "no such key in the map: " + to_string(at));
            return nullptr;
        }
        // An entry without a value reads as nil, which keeps it distinct from a missing key.
        return entry->value ? &entry->value : &nil_value();
    }
    const auto* text = std::get_if<StringBody>(&target);
    if (!list && !text) {
        fail(span, to_string(target) + " cannot be indexed");
        return nullptr;
    }
    if (!as_index(at, i)) {
        fail(at_span, "index must be a whole corvantis.variable.number, got " + to_string(at));
        return nullptr;
    }
    if (list) {
        if (const ValueRef* item = list_item(**list, i)) return item;
    } else {
        long long length = static_cast<long long>((*text)->size());
        // A negative index counts from the end: with length 5, -1 becomes 4, while -6 becomes -1
        // and is refused.
        if (long long k = i < 0 ? i + length : i; k >= 0 && k < length) {
            // Indexing goes by 16-bit units, so a character stored as a surrogate pair takes up
            // two indices.
            made = pooled(make_string(std::u16string(1, (**text)[static_cast<size_t>(k)])));
            return &made;
        }
    }
    size_t length = list ? (*list)->size() : (*text)->size();
    fail(at_span, "index " + to_string(at) + " is outside a " + (list ? "list" : "string") +
                      " of length " + std::to_string(length));
    return nullptr;
}

ValueRef Evaluator::eval_slice(const Slice& slice, const Span& span) {
    if (!slice.object) {
        fail(span, "malformed slice");
        return {};
    }
    ValueRef target = eval(*slice.object);
    if (!errors.empty() || !target) return {};
    const auto* list = std::get_if<ListBody>(target.get());
    const auto* text = std::get_if<StringBody>(target.get());
    if (!list && !text) {
        fail(span, to_string(*target) + " cannot be sliced");
        return {};
    }
    long long length = static_cast<long long>(list ? (*list)->size() : (*text)->size());

    // A bound left out keeps its default, so a slice with neither bound covers the whole target.
    long long bounds[2] = {0, length};
    const ExprPtr* exprs[2] = {&slice.from, &slice.to};
    for (int b = 0; b < 2; ++b) {
        if (!*exprs[b]) continue;
        const Expr& bound_expr = **exprs[b];
        ValueRef bound = eval(bound_expr);
        if (!errors.empty() || !bound) return {};
        if (!as_index(*bound, bounds[b])) {
            fail(bound_expr.span,
                 "slice bound must be a whole corvantis.variable.number, got " + to_string(*bound));
            return {};
        }
    }
    long long lo = bounds[0], hi = bounds[1];
    clamp_range(lo, hi, length);
    // A slice that covers everything returns the target itself, with no copy. With length 5,
    // bounds -9 and 9 clamp to 0 and 5 and end here.
    if (lo == 0 && hi == length) return target;
    return cut_range(list, text, lo, hi);
}

// Takes exactly one non-null body, and needs 0 <= lo <= hi <= length, which clamp_range provides
// for eval_slice. The end is exclusive: lo 1 and hi 3 give elements 1 and 2. A list slice gets a
// new vector of refs to the same elements.
ValueRef cut_range(const ListBody* list, const StringBody* text, long long lo, long long hi) {
    if (list) {
        auto first = (*list)->begin();
        return make_value(std::vector<ValueRef>(first + lo, first + hi));
    }
    return pooled_text(
        std::u16string_view(**text).substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo)));
}

}  // namespace corvantis
