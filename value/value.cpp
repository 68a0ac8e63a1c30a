// Construction of values, the shared constants, and release without recursion.
//
// Release: a list nested a hundred thousand levels deep would overflow the stack
// if each body freed its elements from inside its own destructor. Bodies made
// here are allocated with ReleaseAlloc, whose destroy hands the body's element
// refs to a per-thread work list instead; the outermost release drains that list
// in a loop, so the stack depth stays constant whatever the data's depth.

#include "value/value.h"

#include <unistd.h>

#include <type_traits>
#include <unordered_set>
#include <utility>

#include "value/maps.h"

namespace corvantis {

namespace {

// The work list of the release in progress on this thread, or null. It is a
// plain pointer to the outermost call's local list, not a thread_local object
// with a destructor: values held by static objects are released after this
// thread's thread_local objects are gone, and must still find valid state.
thread_local std::vector<ValueRef>* pending_releases = nullptr;

// Only a ref that is the last holder of a body-carrying value can start another
// round of releases; every other ref is dropped on the spot.
bool may_cascade(const ValueRef& ref) {
    if (!ref || ref.use_count() != 1) return false;
    size_t kind = ref->index();
    return kind == kList || kind == kMap || kind == kInstance;
}

// The outermost release on this thread: release() drops its refs on the spot.
// A body among them that only they held hands its own children to the work
// list, so the stack grows by one body at most; the list is then drained.
template <class Release>
void release_outermost(Release&& release) {
    std::vector<ValueRef> pending;
    pending_releases = &pending;
    release();
    while (!pending.empty()) {
        ValueRef ref = std::move(pending.back());
        pending.pop_back();
        ref.reset();
    }
    pending_releases = nullptr;
}

// Calls for_each(visit), where visit(ValueRef&) releases one child ref.
template <class ForEach>
void release_children(ForEach&& for_each) {
    if (std::vector<ValueRef>* pending = pending_releases) {
        for_each([pending](ValueRef& ref) {
            if (may_cascade(ref)) {
                pending->push_back(std::move(ref));
            } else {
                ref.reset();
            }
        });
        return;
    }
    release_outermost([&for_each] { for_each([](ValueRef& ref) { ref.reset(); }); });
}

void release_body(std::vector<ValueRef>& items) {
    if (!pending_releases) {
        // The items' own destructors release them, in one pass over the
        // room rather than a release pass and then a pass over empty refs.
        release_outermost([&items] { items.clear(); });
        return;
    }
    release_children([&items](auto&& visit) {
        for (ValueRef& ref : items)
            visit(ref);
    });
}

void release_body(MapBody& body) {
    release_children([&body](auto&& visit) {
        for (MapEntry& entry : body.entries) {
            visit(entry.key);
            visit(entry.value);
        }
    });
}

template <class T>
struct ReleaseAlloc {
    using value_type = T;
    ReleaseAlloc() = default;
    template <class U>
    ReleaseAlloc(const ReleaseAlloc<U>&) {}
    T* allocate(size_t n) { return std::allocator<T>{}.allocate(n); }
    void deallocate(T* p, size_t n) { std::allocator<T>{}.deallocate(p, n); }
    template <class U>
    void destroy(U* p) {
        if constexpr (std::is_same_v<U, std::vector<ValueRef>> || std::is_same_v<U, MapBody>) {
            release_body(*p);
        }
        p->~U();
    }
    template <class U>
    bool operator==(const ReleaseAlloc<U>&) const {
        return true;
    }
};

constexpr long long kSmallMin = -256;
constexpr long long kSmallMax = 1024;

const std::vector<ValueRef>& small_ints() {
    static const std::vector<ValueRef> table = [] {
        std::vector<ValueRef> out;
        out.reserve(kSmallMax - kSmallMin + 1);
        for (long long v = kSmallMin; v <= kSmallMax; ++v) {
            out.push_back(make_ref(Number::from_small(v, 0)));
        }
        return out;
    }();
    return table;
}

}  // namespace

FileHandle::FileHandle(int fd_in, int error_in, std::string path_in)
    : fd(fd_in), error(error_in), path(std::move(path_in)) {}

FileHandle::~FileHandle() {
    int old = fd.exchange(-1);
    if (old >= 0) ::close(old);
}

Object::Object(const SpacesuitInfo* suit_in) : suit(suit_in) {}

Object::~Object() {
    // The last holder is gone, so no other thread can reach a field now.
    release_children([this](auto&& visit) {
        for (size_t i = 0; i < field_count; ++i) {
            ValueRef ref = std::move(fields[i].unsynchronized());
            visit(ref);
        }
    });
    for (size_t i = 0; i < field_count; ++i)
        fields[i].~AtomicShared();
}

namespace {

using FieldCell = AtomicShared<ValueRef>;

// Allocates an instance's block with room for its fields after the reference
// counts and the instance, and tells make_object where that room starts.
template <class T>
struct WithFields {
    using value_type = T;
    size_t field_bytes = 0;
    FieldCell** room = nullptr;

    WithFields(size_t bytes, FieldCell** at) : field_bytes(bytes), room(at) {}
    template <class U>
    WithFields(const WithFields<U>& other) : field_bytes(other.field_bytes), room(other.room) {}

    T* allocate(size_t n) {
        size_t head =
            (n * sizeof(T) + alignof(FieldCell) - 1) / alignof(FieldCell) * alignof(FieldCell);
        char* block = static_cast<char*>(::operator new(head + field_bytes));
        *room = reinterpret_cast<FieldCell*>(block + head);
        return reinterpret_cast<T*>(block);
    }
    void deallocate(T* p, size_t) { ::operator delete(p); }
    template <class U>
    bool operator==(const WithFields<U>&) const {
        return true;
    }
};

}  // namespace

std::shared_ptr<Object> make_object(const SpacesuitInfo* suit, size_t field_count) {
    FieldCell* room = nullptr;
    auto object = std::allocate_shared<Object>(
        WithFields<Object>(field_count * sizeof(FieldCell), &room), suit);
    for (size_t i = 0; i < field_count; ++i)
        new (room + i) FieldCell();
    object->fields = room;
    object->field_count = field_count;
    return object;
}

bool Object::set_field(size_t i, ValueRef value) {
    if (i >= field_count) return false;
    if (!is_shared()) {
        // The old value is released here, after the field holds the new one.
        fields[i].unsynchronized().swap(value);
        return true;
    }
    share(value);
    std::lock_guard<std::mutex> hold(lock);
    fields[i].store(std::move(value));
    return true;
}

void share(const ValueRef& value) {
    if (value) share(*value);
}

void share(const Value& root) {
    // Most values reach no instance at all: a scalar costs one kind check.
    size_t kind = root.index();
    if (kind != kList && kind != kMap && kind != kInstance) return;
    // A walk with its own stack, for data nested a hundred thousand deep, and
    // a visited set, for a body reached along many paths. Nothing is released
    // meanwhile: every value walked is held by the root or by a field of an
    // instance only this thread writes.
    std::vector<const Value*> work{&root};
    std::unordered_set<const void*> seen;
    while (!work.empty()) {
        const Value& v = *work.back();
        work.pop_back();
        auto push = [&work](const ValueRef& ref) {
            if (ref && ref->index() >= kList && ref->index() != kTime && ref->index() != kFile) {
                work.push_back(ref.get());
            }
        };
        if (const auto* list = std::get_if<ListBody>(&v)) {
            if (!*list || !seen.insert(list->get()).second) continue;
            for (const ValueRef& item : **list)
                push(item);
        } else if (const auto* map = std::get_if<MapRef>(&v)) {
            if (!*map || !seen.insert(map->get()).second) continue;
            for (const MapEntry& entry : (*map)->entries)
                push(entry.value);
        } else if (const auto* object = std::get_if<std::shared_ptr<Object>>(&v)) {
            // Already shared: whatever it reaches was shared when it was
            // stored in it.
            if (!*object || (*object)->shared.exchange(true)) continue;
            for (size_t i = 0; i < (*object)->field_count; ++i)
                push((*object)->fields[i].unsynchronized());
        }
    }
}

ListBody make_list_body(std::vector<ValueRef> items) {
    return std::allocate_shared<std::vector<ValueRef>>(ReleaseAlloc<std::vector<ValueRef>>{},
                                                       std::move(items));
}

void empty_with_room(std::vector<ValueRef>& items) {
    size_t room = items.size();
    release_body(items);
    items.clear();
    // Room beyond that is given back before the new room is taken, which
    // may then reuse it.
    if (items.capacity() > room) {
        std::vector<ValueRef>().swap(items);
        items.reserve(room);
    }
}

MapRef make_map_body(MapBody body) {
    return std::allocate_shared<MapBody>(ReleaseAlloc<MapBody>{}, std::move(body));
}

ValueRef make_value(Value v) {
    return make_ref(std::move(v));
}

ValueRef make_value(std::u16string text) {
    return make_ref(make_string(std::move(text)));
}

ValueRef make_value(std::vector<ValueRef> items) {
    return make_ref(make_list_body(std::move(items)));
}

ValueRef make_value(MapBody body) {
    return make_ref(make_map_body(std::move(body)));
}

Value make_string(std::u16string text) {
    return Value(make_string_body(std::move(text)));
}

const ValueRef& nil_ref() {
    static const ValueRef nil = make_ref();
    return nil;
}

const ValueRef& bool_ref(bool b) {
    static const ValueRef yes = make_ref(true);
    static const ValueRef no = make_ref(false);
    return b ? yes : no;
}

ValueRef number_ref(const Number& n) {
    long long v = 0;
    int e = 0;
    if (n.small_parts(v, e) && e == 0 && v >= kSmallMin && v <= kSmallMax) {
        return small_ints()[static_cast<size_t>(v - kSmallMin)];
    }
    return make_ref(n);
}

ValueRef int_ref(long long v) {
    if (v >= kSmallMin && v <= kSmallMax) return small_ints()[static_cast<size_t>(v - kSmallMin)];
    return make_ref(Number::from_small(v, 0));
}

}  // namespace corvantis
