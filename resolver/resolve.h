// What the resolver makes of a whole program: the capsule table, the spacesuit
// table with every layout, the frame slots of each capsule, and the problems it
// found. The tables hold plain pointers into the syntax tree, so the tree must
// outlive them. Table entries never move once `resolve` has returned (the
// result is moved, never copied), so pointers to them stay valid for the life
// of the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "front/ast.h"
#include "resolver/errors.h"

namespace corvantis {

// Resolution codes the resolver writes into the `slot` of every Name. A code of
// 0 or more is a slot in the running capsule's frame.
inline constexpr int32_t SLOT_BY_NAME = -1;    // looked up by name at run time
inline constexpr int32_t SLOT_CAPSULE = -2;    // a capsule
inline constexpr int32_t SLOT_METHOD = -3;     // a method of the running spacesuit
inline constexpr int32_t SLOT_SPACESUIT = -4;  // a spacesuit
inline constexpr int32_t SLOT_FIELD0 = -5;     // field 0 of the running spacesuit; -6 field 1, ...

constexpr int32_t field_code(size_t index) {
    return SLOT_FIELD0 - static_cast<int32_t>(index);
}
// The field index a code at or below SLOT_FIELD0 stands for.
constexpr size_t field_index(int32_t code) {
    return static_cast<size_t>(SLOT_FIELD0 - code);
}

// Hashes names so that tables can be searched with a string_view, without
// building a std::string for every lookup.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

template <typename T>
using NameTable = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

// One capsule, method or constructor.
struct CapsuleInfo {
    const Capsule* decl = nullptr;
    uint32_t arity = 0;            // declared parameters
    uint32_t slot_count = 0;       // frame cells: parameters first, then every local in walk order
    std::vector<Type> slot_types;  // by slot number
    std::vector<std::string> slot_names;  // by slot number
};

struct SpacesuitInfo;

struct FieldInfo {
    std::string name;
    Type type;
    Access access = Access::Protected;
    const Expr* initializer = nullptr;
    const SpacesuitInfo* owner = nullptr;  // the spacesuit that declared it
};

struct MethodInfo {
    Access access = Access::Protected;
    const SpacesuitInfo* owner = nullptr;  // the spacesuit that declared it
    // Shared by every copy in descendants' tables, so the slots filled when the
    // declaring spacesuit's bodies are resolved serve the descendants too.
    std::shared_ptr<CapsuleInfo> capsule_info;
};

// A list that begins with an exact copy of another one (a superclass's) and
// shares that copy's storage instead of holding one: a line of descent appends
// to one store, each spacesuit seeing its own prefix, so a chain of n spacesuits
// costs n entries rather than n squared. A spacesuit that appends where a
// sibling already did takes a private copy of its prefix first. Stores grow
// only while layouts are built; nothing keeps a reference into one across a
// push_back.
template <class T>
class InheritedList {
  public:
    using const_iterator = typename std::vector<T>::const_iterator;

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const T& operator[](size_t i) const { return (*store)[i]; }
    const T& back() const { return (*store)[count - 1]; }
    const_iterator begin() const { return store ? store->cbegin() : const_iterator(); }
    const_iterator end() const {
        return store ? store->cbegin() + static_cast<std::ptrdiff_t>(count) : const_iterator();
    }

    // Becomes a copy of `parent`, sharing its store.
    void inherit(const InheritedList& parent) {
        store = parent.store;
        count = parent.count;
    }
    void push_back(T item) {
        if (!store) {
            store = std::make_shared<std::vector<T>>();
        } else if (store->size() != count) {
            store = std::make_shared<std::vector<T>>(store->cbegin(), end());
        }
        store->push_back(std::move(item));
        ++count;
    }

  private:
    std::shared_ptr<std::vector<T>> store;
    size_t count = 0;
};

// A method table: the superclass's entries with this spacesuit's own added or
// replacing them. Small inherited tables are copied, so a lookup in a usual
// family is one hash probe; past kCopiedMethods the table keeps only its own
// entries and looks further in the superclass's, so a long chain of spacesuits
// that each add a method does not cost the square of its length.
class MethodTable {
  public:
    static constexpr size_t kCopiedMethods = 32;

    // Null when neither this table nor an inherited one has the name.
    const MethodInfo* find(std::string_view name) const;
    // Distinct names, inherited ones included.
    size_t size() const { return count; }
    void inherit(const MethodTable& parent);
    // Adds the entry, or replaces the one of that name.
    void set(const std::string& name, MethodInfo info);

  private:
    NameTable<MethodInfo> own;
    const MethodTable* next = nullptr;  // the superclass's table, when not copied
    size_t count = 0;
};

struct SpacesuitInfo {
    const Spacesuit* decl = nullptr;
    std::string name;
    // Null when no superclass was named, the named one was not found, or an
    // inheritance cycle was cut here; every chain of supers ends in null.
    const SpacesuitInfo* super = nullptr;
    // The superclass's fields first, so a field keeps its index in descendants.
    InheritedList<FieldInfo> fields;
    // The superclass's methods, with this spacesuit's own added or overriding.
    MethodTable methods;
    // Constructors from the root ancestor down; the last one builds an instance.
    InheritedList<MethodInfo> ctors;

    // True when this spacesuit or an ancestor has that name.
    bool is_a(std::string_view suit_name) const;
    const MethodInfo* find_method(std::string_view method_name) const;
    // Index of the first field of that name in `fields`, or -1.
    int find_field(std::string_view field_name) const;
};

struct ResolveResult {
    NameTable<CapsuleInfo> capsules;   // by capsule key
    NameTable<SpacesuitInfo> suits;    // by name
    std::vector<ResolveError> errors;  // in the order found

    ResolveResult() = default;
    // The tables point into themselves (supers, owners); a copy would point
    // back into the original, so results are only ever moved.
    ResolveResult(const ResolveResult&) = delete;
    ResolveResult& operator=(const ResolveResult&) = delete;
    ResolveResult(ResolveResult&&) = default;
    ResolveResult& operator=(ResolveResult&&) = default;

    const CapsuleInfo* find(std::string_view key) const;
    const SpacesuitInfo* find_suit(std::string_view name) const;
};

// "corvantis." + name for a rooted capsule (so the entry point is
// "corvantis.main"), the plain name otherwise.
std::string capsule_key(const Capsule& capsule);

// One pass over a loaded program: builds the tables, writes the slot of every
// Name and VarDecl, checks declared types, arities and layouts. The program
// must outlive the result.
ResolveResult resolve(const Program& program);

}  // namespace corvantis
