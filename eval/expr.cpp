// Expressions other than calls and operators: literals, names, member paths,
// indexing and slicing. eval itself stays small, because every level of
// nesting in a program costs one eval frame on the native stack.
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "eval/evaluator.h"
#include "eval/helpers.h"
#include "eval/maps.h"
#include "eval/modules.h"
#include "eval/types.h"
#include "runtime/library.h"

namespace corvantis {

namespace {

constexpr long long kLastingMin = -256;
constexpr long long kLastingMax = 1024;

// The values behind the lasting handles. Never freed: a handle that owns
// nothing must not outlive what it points at, and a library variable can hold
// one while the process exits.
struct Lasting {
    ValueRef nil;
    ValueRef yes;
    ValueRef no;
    std::vector<ValueRef> ints;
};

// Values are made and dropped at a great rate, so their blocks (the value
// with its reference counts) go to a per-thread free list rather than back to
// the general allocator. The list itself is trivially destructible, so a block
// freed while its thread exits still finds it; a Drain empties it at thread
// exit, and from then on blocks go straight back to operator delete.
constexpr size_t kBlockBytes = 64;
// Under AddressSanitizer every block goes back to it at once, so that a use
// after release is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kMaxFreeBlocks = 0;
#else
constexpr size_t kMaxFreeBlocks = 4096;
#endif

struct FreeBlock {
    FreeBlock* next;
};

struct FreeList {
    FreeBlock* head = nullptr;
    size_t count = 0;
    bool closed = false;
};

thread_local FreeList free_blocks;

struct Drain {
    ~Drain() {
        while (FreeBlock* block = free_blocks.head) {
            free_blocks.head = block->next;
            ::operator delete(block);
        }
        free_blocks.count = 0;
        free_blocks.closed = true;
    }
};

thread_local Drain drain;

template <class T>
struct BlockAlloc {
    using value_type = T;
    static_assert(sizeof(T) <= kBlockBytes);

    BlockAlloc() = default;
    template <class U>
    BlockAlloc(const BlockAlloc<U>&) {}

    T* allocate(size_t n) {
        if (n == 1) {
            if (FreeBlock* block = free_blocks.head) {
                free_blocks.head = block->next;
                --free_blocks.count;
                return reinterpret_cast<T*>(block);
            }
            return static_cast<T*>(::operator new(kBlockBytes));
        }
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }

    void deallocate(T* p, size_t n) {
        if (n != 1 || free_blocks.closed || free_blocks.count >= kMaxFreeBlocks) {
            ::operator delete(p);
            return;
        }
        // The first block kept on a thread arms the drain for its exit.
        if (free_blocks.count == 0) (void)&drain;
        auto* block = reinterpret_cast<FreeBlock*>(p);
        block->next = free_blocks.head;
        free_blocks.head = block;
        ++free_blocks.count;
    }

    template <class U>
    bool operator==(const BlockAlloc<U>&) const {
        return true;
    }
};

ValueRef without_count(const ValueRef& owner) {
    return ValueRef(ValueRef(), owner.get());
}

const Lasting& lasting() {
    static const Lasting* values = [] {
        auto* made = new Lasting;
        // The owning handles are kept here forever, so the values never die.
        static std::vector<ValueRef>* owners = new std::vector<ValueRef>;
        auto keep = [](ValueRef owner) {
            owners->push_back(owner);
            return without_count(owner);
        };
        made->nil = keep(make_value(Value()));
        made->yes = keep(make_value(Value(true)));
        made->no = keep(make_value(Value(false)));
        made->ints.reserve(kLastingMax - kLastingMin + 1);
        for (long long v = kLastingMin; v <= kLastingMax; ++v)
            made->ints.push_back(keep(make_value(Value(Number::from_small(v, 0)))));
        return made;
    }();
    return *values;
}

std::string nests_too_deep(unsigned max_depth) {
    return "expression nests deeper than corvantis.library.system.max_depth (" +
           std::to_string(max_depth) + ")";
}

// A compare with a word of known length, which compiles to a load and a compare.
template <size_t N>
bool is_word(const std::string& text, const char (&word)[N]) {
    return text.size() == N - 1 && std::memcmp(text.data(), word, N - 1) == 0;
}

bool lasting_integer(const Number& n, long long& v) {
    int e = 0;
    return n.small_parts(v, e) && e == 0 && v >= kLastingMin && v <= kLastingMax;
}

}  // namespace

ValueRef pooled(Value value) {
    return std::allocate_shared<const Value>(BlockAlloc<Value>{}, std::move(value));
}

namespace {

// A number built straight into its block.
ValueRef pooled_number(Number n) {
    return std::allocate_shared<const Value>(BlockAlloc<Value>{}, std::in_place_index<kNumber>,
                                             std::move(n));
}

}  // namespace

const ValueRef& nil_value() {
    return lasting().nil;
}

const ValueRef& bool_value(bool b) {
    return b ? lasting().yes : lasting().no;
}

ValueRef number_value(long long v) {
    if (v >= kLastingMin && v <= kLastingMax) {
        return lasting().ints[static_cast<size_t>(v - kLastingMin)];
    }
    return pooled_number(Number::from_small(v, 0));
}

ValueRef number_value(const Number& n) {
    long long v = 0;
    if (lasting_integer(n, v)) return lasting().ints[static_cast<size_t>(v - kLastingMin)];
    return pooled_number(n);
}

bool fits(const Type& type, const Value& value) {
    if (is_word(type.family, "variable")) {
        if (is_word(type.name, "number")) return value.index() == kNumber;
        if (is_word(type.name, "bool")) return value.index() == kBool;
        if (is_word(type.name, "string")) {
            const StringBody* s = std::get_if<StringBody>(&value);
            return s && *s;
        }
    }
    return matches(type, value);
}

ValueRef Evaluator::eval(const Expr& expr) {
    if (depth >= static_cast<int>(max_depth)) {
        fail(expr.span, nests_too_deep(max_depth));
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

const ValueRef& Evaluator::eval_constant(const Expr& expr) {
    ValueRef& cached = constants.at(&expr);
    if (!cached) {
        if (const auto* number = std::get_if<NumberLit>(&expr.node)) {
            cached = number_value(number->value);
        } else {
            cached = pooled(make_string(std::get_if<StringLit>(&expr.node)->value));
        }
    }
    return cached;
}

ValueRef Evaluator::eval_name(const Name& name, const Span& span) {
    int code = name.slot;
    if (code >= 0) {
        if (frame && static_cast<size_t>(code) < frame->cells.size()) {
            const ValueRef& cell = frame->cells[static_cast<size_t>(code)];
            if (cell) return cell;
        }
    } else if (code <= SLOT_FIELD0) {
        size_t number = field_index(code);
        if (receiver && number < receiver->field_count) {
            ValueRef value = receiver->fields[number].load();
            if (value) return value;
        }
    } else if (code == SLOT_BY_NAME) {
        Library::Variable* variable = top_variable(&name, name.name, false);
        if (ValueRef value = variable ? variable->value.load() : nullptr) return value;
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

const std::vector<std::string>* Evaluator::path_of(const Member& member) const {
    std::unique_ptr<Path>& path = paths.at(&member);
    if (!path) {
        path = std::make_unique<Path>();
        path->rooted = member.object && flatten_path(*member.object, path->parts);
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
    if (parts.size() < 2 || parts[1] != "library") {
        if (ValueRef constant = module_constant(parts)) return constant;
        fail(span, join_path(parts) + " is a module path, not a value");
        return {};
    }
    if (parts.size() != 4) {
        fail(span,
             "a library path is corvantis.library.<namespace>.<name>, got " + join_path(parts));
        return {};
    }
    if (ValueRef value = Library::instance().get(parts[2], parts[3])) return value;
    fail(span, "no such variable: " + join_path(parts));
    return {};
}

ValueRef Evaluator::eval_index(const Index& index, const Span& span) {
    if (!index.object || !index.index) {
        fail(span, "malformed index");
        return {};
    }
    ValueRef target = eval(*index.object);
    if (!errors.empty() || !target) return {};
    ValueRef at = eval(*index.index);
    if (!errors.empty() || !at) return {};
    const Span& at_span = index.index->span;

    if (const auto* map = std::get_if<MapRef>(target.get())) {
        std::string key;
        if (!map_key_of(*at, key)) {
            fail(at_span,
                 "a map key must be a corvantis.variable.string or corvantis.variable.number, "
                 "got " +
                     to_string(*at));
            return {};
        }
        const MapEntry* entry = map_find(**map, key);
        if (!entry) {
            fail(at_span, "no such key in the map: " + to_string(*at));
            return {};
        }
        return entry->value ? entry->value : nil_value();
    }

    const auto* list = std::get_if<ListBody>(target.get());
    const auto* text = std::get_if<StringBody>(target.get());
    if (!list && !text) {
        fail(span, to_string(*target) + " cannot be indexed");
        return {};
    }
    long long i = 0;
    if (!as_index(*at, i)) {
        fail(at_span, "index must be a whole corvantis.variable.number, got " + to_string(*at));
        return {};
    }
    long long length = static_cast<long long>(list ? (*list)->size() : (*text)->size());
    long long k = i < 0 ? i + length : i;
    if (k < 0 || k >= length) {
        fail(at_span, "index " + to_string(*at) + " is outside a " + (list ? "list" : "string") +
                          " of length " + std::to_string(length));
        return {};
    }
    if (list) {
        const ValueRef& element = (**list)[static_cast<size_t>(k)];
        return element ? element : nil_value();
    }
    return make_value(std::u16string(1, (**text)[static_cast<size_t>(k)]));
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
    if (lo == 0 && hi == length) return target;
    if (list) {
        auto first = (*list)->begin();
        return make_value(std::vector<ValueRef>(first + lo, first + hi));
    }
    return make_value((*text)->substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo)));
}

}  // namespace corvantis
