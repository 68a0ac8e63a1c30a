// Values the evaluator makes. Nil, the booleans and the small integers are
// lasting values behind handles that own nothing, so passing them around costs
// no reference count; every other value made here takes its block from a
// per-thread pool.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "eval/evaluator.h"
#include "eval/types.h"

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

// Values are made and dropped at a great rate, so their blocks (the value
// with its reference counts) are carved from slabs and go back to a
// per-thread free list, never to the general allocator: a list of a hundred
// thousand numbers dropped and built again takes every block from the list,
// without malloc's per-block work, its headers, or its merging of freed
// chunks. The free list holds at most as many blocks as were ever alive at
// once, which the peak resident size counted already.
//
// Slabs are never given back: a block may be released on any thread, long
// after the thread that carved it ended. A thread that ends hands its free
// list to a shared spare list, where the next thread short of blocks finds
// them. The per-thread list is trivially destructible, so a block freed
// while its thread exits (after the hand-over) still finds it; such a block
// is simply not reused.
//
// There are two sizes of block: a value with its counts takes 64 bytes, the
// header of a text's body with its counts 48, so that each text, a map key
// say, costs 16 bytes less than it would in a block of the larger size. Each
// size keeps lists of its own.
constexpr size_t kValueBlockBytes = 64;
constexpr size_t kTextBlockBytes = 48;
constexpr size_t kSlabBytes = 64 * 1024;
// Under AddressSanitizer every block comes from it and goes back to it at
// once, so that a use after release is still caught, and no slab is left for
// its leak check to report at exit. GCC names that build by a macro, Clang
// (the fuzzing build) by a feature test.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANTIS_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(CORVANTIS_ADDRESS_SANITIZER)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

// The block size that holds an object of `bytes`.
constexpr size_t block_bytes(size_t bytes) {
    return bytes <= kTextBlockBytes ? kTextBlockBytes : kValueBlockBytes;
}

struct FreeBlock {
    FreeBlock* next;
};

struct FreeList {
    FreeBlock* head = nullptr;
    char* carve = nullptr;  // the rest of the current slab
    char* carve_end = nullptr;
    bool closed = false;
};

template <size_t kBytes>
thread_local FreeList free_blocks;

// Blocks handed over by threads that ended.
struct SpareBlocks {
    std::mutex lock;
    FreeBlock* head = nullptr;
};

template <size_t kBytes>
SpareBlocks& spare_blocks() {
    // Never destroyed: blocks are handed over until the last thread ends.
    static SpareBlocks* spare = new SpareBlocks;
    return *spare;
}

template <size_t kBytes>
struct Drain {
    ~Drain() {
        FreeList& list = free_blocks<kBytes>;
        list.closed = true;
        FreeBlock* head = list.head;
        if (!head) return;
        FreeBlock* tail = head;
        while (tail->next)
            tail = tail->next;
        SpareBlocks& spare = spare_blocks<kBytes>();
        std::lock_guard<std::mutex> hold(spare.lock);
        tail->next = spare.head;
        spare.head = head;
        list.head = nullptr;
    }
};

template <size_t kBytes>
thread_local Drain<kBytes> drain;

// A block when the free list is empty: the spare list's, or a new slab's.
template <size_t kBytes>
[[gnu::noinline]] void* refill() {
    FreeList& list = free_blocks<kBytes>;
    if (list.closed) return ::operator new(kBytes);
    // The first refill on a thread arms the hand-over at its exit.
    (void)&drain<kBytes>;
    SpareBlocks& spare = spare_blocks<kBytes>();
    {
        std::lock_guard<std::mutex> hold(spare.lock);
        if (FreeBlock* block = spare.head) {
            spare.head = nullptr;
            list.head = block->next;
            return block;
        }
    }
    auto* slab = static_cast<char*>(::operator new(kSlabBytes));
    list.carve = slab + kBytes;
    // Whole blocks only: a slab need not divide into them exactly.
    list.carve_end = slab + kSlabBytes / kBytes * kBytes;
    return slab;
}

template <class T>
struct BlockAlloc {
    using value_type = T;
    static constexpr size_t kBytes = block_bytes(sizeof(T));
    static_assert(sizeof(T) <= kBytes && alignof(T) <= 16);

    BlockAlloc() = default;
    template <class U>
    BlockAlloc(const BlockAlloc<U>&) {}

    T* allocate(size_t n) {
        if (!kPooled || n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
        FreeList& list = free_blocks<kBytes>;
        if (FreeBlock* block = list.head) {
            list.head = block->next;
            // The next block lies wherever its value was released: it is
            // fetched now, while this one is filled, not waited for on the
            // next allocation.
            __builtin_prefetch(block->next, 1);
            return reinterpret_cast<T*>(block);
        }
        if (list.carve != list.carve_end) {
            char* block = list.carve;
            list.carve += kBytes;
            return reinterpret_cast<T*>(block);
        }
        return static_cast<T*>(refill<kBytes>());
    }

    void deallocate(T* p, size_t n) {
        if (!kPooled || n != 1) {
            ::operator delete(p);
            return;
        }
        FreeList& list = free_blocks<kBytes>;
        // Once the thread's list was handed over, the block stays unused.
        if (list.closed) return;
        auto* block = reinterpret_cast<FreeBlock*>(p);
        block->next = list.head;
        list.head = block;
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
    return std::allocate_shared<Value>(BlockAlloc<Value>{}, std::move(value));
}

namespace {

// A number built straight into its block.
ValueRef pooled_number(Number n) {
    return std::allocate_shared<Value>(BlockAlloc<Value>{}, std::in_place_index<kNumber>,
                                       std::move(n));
}

}  // namespace

ValueRef pooled_string(std::u16string text) {
    return std::allocate_shared<Value>(BlockAlloc<Value>{}, std::in_place_index<kString>,
                                       make_string_body(std::move(text)));
}

ValueRef pooled_text(std::u16string_view head, std::u16string_view middle,
                     std::u16string_view tail) {
    // The body is made empty where it lies and filled there: a short text
    // stays in the string's own buffer, a long one takes one allocation of
    // the final size, and nothing is moved afterwards.
    if (middle.empty() && tail.empty()) {
        return std::allocate_shared<Value>(
            BlockAlloc<Value>{}, std::in_place_index<kString>,
            StringBody(std::allocate_shared<std::u16string>(BlockAlloc<std::u16string>{},
                                                            head.data(), head.size())));
    }
    auto body = std::allocate_shared<std::u16string>(BlockAlloc<std::u16string>{});
    size_t size = head.size() + middle.size() + tail.size();
    if (size > body->capacity()) body->reserve(size);
    body->append(head).append(middle).append(tail);
    return std::allocate_shared<Value>(BlockAlloc<Value>{}, std::in_place_index<kString>,
                                       StringBody(std::move(body)));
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
    return pooled_number(Number::from_small(v, 0));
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
    out = std::allocate_shared<Value>(BlockAlloc<Value>{}, std::in_place_index<kNumber>, n);
}

void store_number(ValueRef& out, long long v) {
    if (v >= kLastingMin && v <= kLastingMax) {
        out = lasting().ints[static_cast<size_t>(v - kLastingMin)];
        return;
    }
    out = std::allocate_shared<Value>(BlockAlloc<Value>{}, std::in_place_index<kNumber>,
                                      Number::from_small(v, 0));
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

ValueRef default_ref(const Type& type) {
    if (is_word(type.family, "variable")) {
        if (is_word(type.name, "number")) return number_value(0LL);
        if (is_word(type.name, "bool")) return bool_value(false);
    }
    if (type.family.empty()) return nil_value();
    return make_value(default_of(type));
}

}  // namespace corvantis
