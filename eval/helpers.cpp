// Equality, indices, slice ranges and byte accounting. Equality and the byte walk
// follow the data with an explicit stack: a list nested a hundred thousand levels
// deep must not cost a hundred thousand native frames.

#include "eval/helpers.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "eval/display.h"
#include "value/maps.h"

namespace corvantis {

// Anything but a Number gives false and leaves out untouched; for a Number, to_integer decides.
// Callers may use out only after a true result.
bool as_index(const Value& v, long long& out) {
    const Number* n = std::get_if<Number>(&v);
    return n && n->to_integer(out);
}

// Turns any two bounds into a valid half-open range within 0 to n, for n of zero or more. Negative
// bounds count from the end: with n 5, lo -2 becomes 3. Bounds still outside are pulled in, so -9
// ends as 0 and 9 as 5.
void clamp_range(long long& lo, long long& hi, long long n) {
    if (lo < 0) lo += n;
    if (hi < 0) hi += n;
    lo = std::max(std::min(lo, n), 0LL);
    hi = std::max(std::min(hi, n), 0LL);
    // Crossed bounds give an empty range instead of a negative length: lo 4 and hi 2 become 4 and
    // 4.
    hi = std::max(hi, lo);
}

namespace {

using Pair = std::pair<const Value*, const Value*>;

// Both empty, or both present (then queued for comparison).
bool queue_pair(const ValueRef& a, const ValueRef& b, std::vector<Pair>& work) {
    if (!a || !b) return !a && !b;
    // Two refs to the same Value need no walk, which also spares whatever lies below them.
    if (a != b) work.emplace_back(a.get(), b.get());
    return true;
}

// Looks up each key of a in b, so the order of entries does not matter. With equal sizes and
// distinct keys, no second pass from b to a is needed. Values are only queued, so true means no
// difference has been found yet.
bool maps_match(const MapBody& a, const MapBody& b, std::vector<Pair>& work) {
    if (a.entries.size() != b.entries.size()) return false;
    for (const MapEntry& entry : a.entries) {
        // The key's kind is checked before map_find is given it; an entry with an empty or
        // unsuitable key makes the maps unequal.
        if (!entry.key || !is_map_key(*entry.key)) return false;
        const MapEntry* other = map_find(b, *entry.key);
        if (!other || !queue_pair(entry.value, other->value, work)) return false;
    }
    return true;
}

// Compares one pair; nested pairs go onto `work`.
bool shallow_equal(const Value& a, const Value& b, std::vector<Pair>& work) {
    // Values of different kinds are unequal, so number 1 does not match string "1". Past this
    // test, std::get on b with the kind of a cannot throw.
    if (a.index() != b.index()) return false;
    switch (a.index()) {
        case kNil:
            return true;
        case kBool:
            return std::get<bool>(a) == std::get<bool>(b);
        case kNumber:
            return Number::compare(std::get<Number>(a), std::get<Number>(b)) == 0;
        case kString: {
            const StringBody& x = std::get<StringBody>(a);
            const StringBody& y = std::get<StringBody>(b);
            if (x == y) return true;
            if (!x || !y) return false;
            return *x == *y;
        }
        case kList: {
            const ListBody& x = std::get<ListBody>(a);
            const ListBody& y = std::get<ListBody>(b);
            if (x == y) return true;
            // Equal sizes are settled before any item is queued, which also keeps the shared index
            // below within both lists.
            if (!x || !y || x->size() != y->size()) return false;
            for (size_t i = 0; i < x->size(); ++i) {
                if (!queue_pair((*x)[i], (*y)[i], work)) return false;
            }
            return true;
        }
        // Instances compare by identity, as files do: two objects with equal fields are still
        // unequal, and the walk does not enter their fields.
        case kInstance:
            return std::get<std::shared_ptr<Object>>(a) == std::get<std::shared_ptr<Object>>(b);
        case kTime:
            return std::get<Time>(a).nanoseconds == std::get<Time>(b).nanoseconds;
        case kFile:
            return std::get<std::shared_ptr<FileHandle>>(a) ==
                   std::get<std::shared_ptr<FileHandle>>(b);
        case kMap: {
            const MapRef& x = std::get<MapRef>(a);
            const MapRef& y = std::get<MapRef>(b);
            if (x == y) return true;
            if (!x || !y) return false;
            return maps_match(*x, *y, work);
        }
    }
    return false;
}

// Counts every Value once and every body once, by identity.
class SizeWalk {
  public:
    // The top is marked as seen before the walk, so a cycle leading back to it adds nothing. Each
    // Value costs 40 plus its body: a list holding the same number ref twice comes to 40 + 2 * 16
    // + 40, plus the number's payload.
    int64_t run(const Value& top) {
        seen_.insert(&top);
        work_.push_back(&top);
        while (!work_.empty()) {
            const Value* v = work_.back();
            work_.pop_back();
            total_ += 40;
            count_body(*v);
        }
        return total_;
    }

  private:
    bool first_time(const void* p) { return p && seen_.insert(p).second; }

    // Marked when queued, not when popped, so a Value reached by two routes before its turn still
    // enters the stack once.
    void visit(const ValueRef& ref) {
        if (ref && first_time(ref.get())) work_.push_back(ref.get());
    }

    void count_body(const Value& v) {
        switch (v.index()) {
            case kNumber:
                // The magnitude's identity is private to Number, so a shared big
                // magnitude is counted once per Value holding it.
                total_ += static_cast<int64_t>(std::get<Number>(v).payload_bytes());
                break;
            case kString: {
                const StringBody& s = std::get<StringBody>(v);
                // Each 16-bit unit counts as two bytes, so a string of 5 units adds 10.
                if (first_time(s.get())) total_ += 2 * static_cast<int64_t>(s->size());
                break;
            }
            case kList: {
                const ListBody& l = std::get<ListBody>(v);
                // A second Value sharing this body adds only its own 40, and the items are not
                // walked again.
                if (!first_time(l.get())) break;
                total_ += 16 * static_cast<int64_t>(l->size());
                for (const ValueRef& item : *l)
                    visit(item);
                break;
            }
            case kInstance: {
                const std::shared_ptr<Object>& o = std::get<std::shared_ptr<Object>>(v);
                if (!first_time(o.get())) break;
                total_ += 16 * static_cast<int64_t>(o->field_count);
                for (size_t i = 0; i < o->field_count; ++i) {
                    ValueRef field = o->field(i);
                    visit(field);
                    // Keep the field alive while it waits on the stack: another
                    // thread may replace it in the instance meanwhile.
                    if (field) held_.push_back(std::move(field));
                }
                break;
            }
            case kFile: {
                const std::shared_ptr<FileHandle>& f = std::get<std::shared_ptr<FileHandle>>(v);
                if (first_time(f.get())) total_ += static_cast<int64_t>(f->path.size());
                break;
            }
            case kMap: {
                const MapRef& m = std::get<MapRef>(v);
                if (!first_time(m.get())) break;
                // An entry is charged twice what a list element is, since it holds both a key and
                // a value.
                total_ += 32 * static_cast<int64_t>(m->entries.size());
                for (const MapEntry& entry : m->entries) {
                    visit(entry.key);
                    visit(entry.value);
                }
                // Each index element counts its key text and 8.
                std::string text;
                // A separate pass, with one text buffer reused from key to key. A key text of 3
                // bytes adds 11.
                for (const MapEntry& entry : m->entries) {
                    if (entry.key && map_key_of(*entry.key, text)) {
                        total_ += static_cast<int64_t>(text.size()) + 8;
                    }
                }
                break;
            }
            // The remaining kinds have no body to follow, so the flat 40 covers them.
            default:
                break;
        }
    }

    std::unordered_set<const void*> seen_;
    // These are bare pointers, so what they point to must be kept alive by the container it was
    // found in or, for instance fields, by held_.
    std::vector<const Value*> work_;
    std::vector<ValueRef> held_;
    int64_t total_ = 0;
};

}  // namespace

// Drains the queue until it is empty or one pair differs. For [1, [2]] against [1, [3]], the outer
// call queues two pairs; the inner lists come off first and queue 2 against 3, which ends the
// comparison as unequal.
bool value_equals(const Value& a, const Value& b) {
    std::vector<Pair> work;
    if (!shallow_equal(a, b, work)) return false;
    while (!work.empty()) {
        Pair p = work.back();
        work.pop_back();
        if (!shallow_equal(*p.first, *p.second, work)) return false;
    }
    return true;
}

// An empty ref counts as 0. Every call starts a fresh walk, so a body shared by two refs is
// counted in both of their totals.
int64_t value_bytes(const ValueRef& ref) {
    if (!ref) return 0;
    return SizeWalk{}.run(*ref);
}

std::string key_type_error(std::string_view method, const Value& key) {
    std::string out = "corvantis.container.map.";
    out += method;
    out += " wants a corvantis.variable.string or corvantis.variable.number key, got ";
    out += to_string(key);
    return out;
}

std::string key_type_error(std::string_view method, const ValueRef& key) {
    // An empty ref is worded as a default Value, so the other overload has something to print.
    return key_type_error(method, key ? *key : Value{});
}

std::string map_fault_message(MapFault fault, std::string_view method, const ValueRef& key) {
    // This fault needs a non-empty key, as it is dereferenced here. Any other fault is worded as a
    // wrong key type, which copes with an empty one.
    if (fault == MapFault::kMissingKey) return "no such key in the map: " + to_string(*key);
    return key_type_error(method, key);
}

}  // namespace corvantis
