// Values the evaluator makes. Nil, the booleans and the small integers are
// lasting values behind handles that own nothing, so passing them around costs
// no reference count; every other value made here takes its block from a
// per-thread pool.
#include "value/lasting.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "value/blocks.h"

namespace corvantis {

namespace {

// The values behind the lasting handles. Never freed: a handle that owns
// nothing must not outlive what it points at, and a library variable can hold
// one while the process exits.
struct Lasting {
    ValueRef nil;
    ValueRef yes;
    ValueRef no;
    std::vector<ValueRef> ints;
};

using blocks::BlockAlloc;

// A value that is never released: its handles count nothing.
ValueRef lasting_value(Value value) {
    return ValueRef::adopt(new ValueBlock(ValueBlock::kLasting, std::move(value)));
}

const Lasting& lasting() {
    static const Lasting* values = [] {
        auto* made = new Lasting;
        made->nil = lasting_value(Value());
        made->yes = lasting_value(Value(true));
        made->no = lasting_value(Value(false));
        made->ints.reserve(kLastingMax - kLastingMin + 1);
        for (long long v = kLastingMin; v <= kLastingMax; ++v)
            made->ints.push_back(lasting_value(Value(Number::from_small(v, 0))));
        return made;
    }();
    return *values;
}

bool lasting_integer(const Number& n, long long& v) {
    int e = 0;
    return n.small_parts(v, e) && e == 0 && v >= kLastingMin && v <= kLastingMax;
}

}  // namespace

ValueRef pooled(Value value) {
    return make_pooled(std::move(value));
}

namespace {

// A number built straight into its block.
ValueRef pooled_number(Number n) {
    return make_pooled(std::in_place_index<kNumber>, std::move(n));
}

}  // namespace

ValueRef pooled_string(std::u16string text) {
    return make_pooled(std::in_place_index<kString>, make_string_body(std::move(text)));
}

ValueRef pooled_text(std::u16string_view head, std::u16string_view middle,
                     std::u16string_view tail) {
    // The body is made empty where it lies and filled there: a short text
    // stays in the string's own buffer, a long one takes one allocation of
    // the final size, and nothing is moved afterwards.
    if (middle.empty() && tail.empty()) {
        return make_pooled(std::in_place_index<kString>,
                           StringBody(std::allocate_shared<std::u16string>(
                               BlockAlloc<std::u16string>{}, head.data(), head.size())));
    }
    auto body = std::allocate_shared<std::u16string>(BlockAlloc<std::u16string>{});
    size_t size = head.size() + middle.size() + tail.size();
    if (size > body->capacity()) body->reserve(size);
    body->append(head).append(middle).append(tail);
    return make_pooled(std::in_place_index<kString>, StringBody(std::move(body)));
}

StringBody make_string_body(std::u16string text) {
    // Made mutable and handed out as const: its only holder may grow it in place.
    return std::allocate_shared<std::u16string>(BlockAlloc<std::u16string>{}, std::move(text));
}

const ValueRef* lasting_ints() {
    return lasting().ints.data();
}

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
    return pooled_whole(v);
}

ValueRef number_value(const Number& n) {
    long long v = 0;
    if (lasting_integer(n, v)) return lasting().ints[static_cast<size_t>(v - kLastingMin)];
    return pooled_number(n);
}

void store_number(ValueRef& out, const Number& n) {
    long long v = 0;
    if (lasting_integer(n, v)) {
        out = lasting().ints[static_cast<size_t>(v - kLastingMin)];
        return;
    }
    out = make_pooled(std::in_place_index<kNumber>, n);
}

void store_number(ValueRef& out, long long v) {
    if (v >= kLastingMin && v <= kLastingMax) {
        out = lasting().ints[static_cast<size_t>(v - kLastingMin)];
        return;
    }
    out = pooled_whole(v);
}

}  // namespace corvantis
