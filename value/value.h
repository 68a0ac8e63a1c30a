#pragma once

// The value model.
//
// Invariants:
// - A Value is never modified once a ValueRef holds it; string, list and map
//   bodies are pointers to const and are never changed while anyone but their
//   single holder can see them, so any number of variables and threads may
//   share them without locking. The builders here make every body, and every
//   value, as a mutable object, so that a place holding the only reference to a
//   value whose body it alone holds may change that body in place (append, set,
//   remove and s = s + t on such a place; see eval/mutators.cpp), and a number
//   value only the evaluator holds (in a frame cell or an operator's temporary)
//   may take the next result in its own block (engine/compiled_run.cpp,
//   engine/compiled_stmts.cpp).
// - String, list and map values always carry a body (never a null pointer) when
//   built through make_value / make_string / default_of.
// - Instances (Object) and open files (FileHandle) are reference kinds: every
//   copy refers to the same instance or file.
// - An empty ValueRef is "no result": it travels only alongside a recorded error.
// - Releasing a value never recurses along the data: list and map bodies made
//   here and every Object hand their children to a per-thread work list, so a
//   list nested a hundred thousand levels deep is freed in a loop.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "number/number.h"
#include "value/atomic_shared.h"
#include "value/pool.h"

namespace corvantis {

struct SpacesuitInfo;  // resolver: a spacesuit's layout
struct MapBody;        // value/maps.h
struct Value;
struct ValueBlock;

// A counted handle to a value that is never changed once shared (see the
// invariants above). The count lives in the value's own block, beside it, so
// a handle is one pointer, and a value costs one block. The lasting values
// (nil, the truths, the small integers) are never released, and handles to
// them touch no count. Counts are atomic: values are shared between threads.
class ValueRef {
  public:
    constexpr ValueRef() noexcept = default;
    constexpr ValueRef(std::nullptr_t) noexcept {}
    inline ValueRef(const ValueRef& other) noexcept;
    ValueRef(ValueRef&& other) noexcept : block(other.block) { other.block = nullptr; }
    // Spelled out rather than as copy-and-swap, which the compiler keeps out
    // of line: a copy between cells or into a result is one of the commonest
    // steps, most often of a lasting value that takes no count.
    [[gnu::always_inline]] ValueRef& operator=(const ValueRef& other) noexcept {
        ValueBlock* old = block;
        block = other.block;
        retain(block);
        drop(old);
        return *this;
    }
    ValueRef& operator=(ValueRef&& other) noexcept {
        ValueRef(std::move(other)).swap(*this);
        return *this;
    }
    inline ~ValueRef();

    inline const Value* get() const noexcept;
    const Value& operator*() const noexcept { return *get(); }
    const Value* operator->() const noexcept { return get(); }
    explicit operator bool() const noexcept { return block != nullptr; }
    // How many handles share the value; 0 for a lasting value, which any
    // number of places may hold.
    inline long use_count() const noexcept;
    void reset() noexcept { ValueRef().swap(*this); }
    void swap(ValueRef& other) noexcept { std::swap(block, other.block); }
    friend bool operator==(const ValueRef& a, const ValueRef& b) noexcept {
        return a.block == b.block;
    }
    friend bool operator==(const ValueRef& a, std::nullptr_t) noexcept { return !a.block; }

    // A handle taking over a block made with a count of one.
    static ValueRef adopt(ValueBlock* block) noexcept {
        ValueRef out;
        out.block = block;
        return out;
    }

  private:
    static inline void retain(ValueBlock* block) noexcept;
    static inline void drop(ValueBlock* block) noexcept;
    ValueBlock* block = nullptr;
};
using StringBody = std::shared_ptr<const std::u16string>;
using ListBody = std::shared_ptr<const std::vector<ValueRef>>;
using MapRef = std::shared_ptr<const MapBody>;

// An instant: nanoseconds since 1970-01-01T00:00:00 UTC.
struct Time {
    int64_t nanoseconds = 0;
};

// An open (or failed, or closed) file. The last holder closes the descriptor.
struct FileHandle {
    std::atomic<int> fd{-1};    // -1 once closed or when opening failed
    std::atomic<int> error{0};  // errno of the last failed operation, 0 when none
    std::string path;           // as passed to the open operation

    FileHandle(int fd, int error, std::string path);
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
};

// One spacesuit instance: one cell per field of the full layout.
//
// Until an instance is reachable from a library variable, only the thread
// running the evaluator can reach it, so its fields are read and written as
// plain handles: no lock, no atomic step. share() marks it, before the value
// that reaches it is stored where other threads read; from then on reads are
// atomic loads and writes take `lock` and store atomically, and whatever is
// written into it is shared in turn.
struct Object {
    const SpacesuitInfo* suit = nullptr;  // most derived spacesuit; null only when malformed
    std::mutex lock;                      // held while a field of a shared instance is written
    std::atomic<bool> shared{false};      // set by share(), never cleared
    // The fields, in the instance's own block, just after its reference
    // counts and itself: make_object builds every instance.
    AtomicShared<ValueRef>* fields = nullptr;
    size_t field_count = 0;

    // No fields yet: make_object gives it its room.
    explicit Object(const SpacesuitInfo* suit);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    bool is_shared() const { return shared.load(std::memory_order_relaxed); }
    // A read safe against a concurrent write; empty for an index out of range.
    ValueRef field(size_t i) const {
        if (i >= field_count) return {};
        return is_shared() ? fields[i].load() : fields[i].unsynchronized();
    }
    // False for an index out of range.
    bool set_field(size_t i, ValueRef value);
};

// A new instance whose `field_count` fields start empty, built in one
// allocation with its reference counts and its fields.
std::shared_ptr<Object> make_object(const SpacesuitInfo* suit, size_t field_count);

// Marks every instance `value` reaches (through lists, map values and fields)
// as shared. Called before a value is stored where another thread may read
// it: a library variable, or a field of an instance already shared.
void share(const Value& value);
void share(const ValueRef& value);

using ValueVariant = std::variant<std::monostate,               // 0 nil
                                  bool,                         // 1 bool
                                  Number,                       // 2 number
                                  StringBody,                   // 3 string
                                  ListBody,                     // 4 list
                                  std::shared_ptr<Object>,      // 5 instance
                                  Time,                         // 6 time
                                  std::shared_ptr<FileHandle>,  // 7 file
                                  MapRef>;                      // 8 map

// A Value is the variant itself (std::get, std::visit, index() all apply); it is
// a struct only so that it can be declared ahead of the containers that hold it.
struct Value : ValueVariant {
    using ValueVariant::ValueVariant;
    using ValueVariant::operator=;
    Value() = default;
};

// A value with its count. Made by make_ref, or from a pooled block by
// make_pooled (value/blocks.h); released by the last handle.
struct ValueBlock {
    static constexpr uint32_t kLasting = 1;  // never released; handles count nothing
    static constexpr uint32_t kPooled = 2;   // the block goes back to its pool
    std::atomic<uint32_t> count{1};
    uint32_t flags = 0;
    Value value;

    template <class... Args>
    explicit ValueBlock(uint32_t flags, Args&&... args)
        : flags(flags), value(std::forward<Args>(args)...) {}
};

// Destroys the value and gives its block back where it came from.
[[gnu::noinline]] inline void release_block(ValueBlock* block) noexcept {
    bool pooled = block->flags & ValueBlock::kPooled;
    block->~ValueBlock();
    if (pooled) {
        blocks::BlockAlloc<ValueBlock>{}.deallocate(block, 1);
    } else {
        ::operator delete(block);
    }
}

inline ValueRef::ValueRef(const ValueRef& other) noexcept : block(other.block) {
    retain(block);
}

inline void ValueRef::retain(ValueBlock* block) noexcept {
    if (block && !(block->flags & ValueBlock::kLasting)) {
        block->count.fetch_add(1, std::memory_order_relaxed);
    }
}

inline void ValueRef::drop(ValueBlock* block) noexcept {
    if (block && !(block->flags & ValueBlock::kLasting) &&
        block->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        release_block(block);
    }
}

inline ValueRef::~ValueRef() {
    drop(block);
}

inline const Value* ValueRef::get() const noexcept {
    return block ? &block->value : nullptr;
}

inline long ValueRef::use_count() const noexcept {
    if (!block || (block->flags & ValueBlock::kLasting)) return 0;
    return static_cast<long>(block->count.load(std::memory_order_relaxed));
}

// A new value in a block of its own from the general allocator.
template <class... Args>
ValueRef make_ref(Args&&... args) {
    return ValueRef::adopt(new ValueBlock(0, std::forward<Args>(args)...));
}

// Kind indices, in alternative order.
enum ValueKind : size_t {
    kNil = 0,
    kBool = 1,
    kNumber = 2,
    kString = 3,
    kList = 4,
    kInstance = 5,
    kTime = 6,
    kFile = 7,
    kMap = 8,
};

// ---- construction ------------------------------------------------------------

ValueRef make_value(Value v);
ValueRef make_value(std::u16string text);
ValueRef make_value(std::vector<ValueRef> items);
ValueRef make_value(MapBody body);
// A string Value (not shared) with a fresh body.
Value make_string(std::u16string text);
// A fresh string body whose block (the text's header with its reference
// counts) comes from the value block pool (value/lasting.cpp).
StringBody make_string_body(std::u16string text);

// Bodies built with the release-without-recursion guarantee; make_value uses
// these, and code that builds a Value by hand should too.
ListBody make_list_body(std::vector<ValueRef> items);
MapRef make_map_body(MapBody body);
// Empties the body of a list nobody else can reach, releasing its items as
// the release of the whole body would, and keeps room for as many items as
// it held: a list built afresh in each round of a loop is then not grown
// from nothing every round.
void empty_with_room(std::vector<ValueRef>& items);

// Shared constants: allocated once, never freed before exit.
const ValueRef& nil_ref();
const ValueRef& bool_ref(bool b);
// A number ValueRef; integers in -256..1024 come from a preallocated table.
ValueRef number_ref(const Number& n);
ValueRef int_ref(long long v);

// ---- queries -----------------------------------------------------------------

}  // namespace corvantis
