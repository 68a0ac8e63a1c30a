// Library variables: the process-wide store behind corvantis.library.<ns>.<name>.
//
// Invariants:
// - A published table is never modified. Creating a variable copies the table,
//   adds the variable and publishes the copy, under `mutex`; readers load the
//   table through an atomic shared pointer and never take a mutex.
// - A variable's value is read without a lock and written in writers' turns,
//   one at a time (runtime/library_variable.h), so a reader always sees a
//   whole value, old or new.
// - Variables are never removed, and the store itself is never destroyed: the
//   detached memory watchdog may read it while the process exits, and a
//   caller may keep a variable it found instead of looking it up again.
// - Lock order: the library mutex is released before a variable's turn is
//   taken.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/library_variable.h"
#include "value/atomic_shared.h"
#include "value/value.h"

namespace corvantis {

class Library {
  public:
    using Variable = LibraryVariable;
    using Writing = LibraryVariable::Writing;

    // Receives the current value (empty when there is none) and returns what to
    // store; an empty result leaves the variable without a value.
    using Updater = std::function<ValueRef(const ValueRef& current)>;
    // Receives the value when the variable is its only holder, and makes the
    // change where the value lies when it can do so without allocating or
    // releasing anything (what it replaces goes into `dropped`, released
    // later): true when it did.
    using InPlace = std::function<bool(const ValueRef& sole, ValueRef& dropped)>;

    static Library& instance();

    // Lock-free; null when no variable has that key ("<namespace>.<name>").
    std::shared_ptr<Variable> find(std::string_view key) const;
    // The variable, created without a value when missing.
    std::shared_ptr<Variable> intern(std::string_view key);

    void set_key(std::string_view key, ValueRef value);
    void set_key(std::string_view key, Value value);
    void set(std::string_view ns, std::string_view name, ValueRef value);
    void set(std::string_view ns, std::string_view name, Value value);
    // Read-modify-write in one writer's turn; the result is always stored.
    void update(std::string_view ns, std::string_view name, const Updater& f);
    // update, trying `in_place` first. It runs in the writer's turn with
    // readers held off, so no reader can take a copy of the value meanwhile,
    // and no reader holds one: a reader therefore never sees a value change.
    // When it declines, `f` runs as for update.
    void update(std::string_view ns, std::string_view name, const Updater& f,
                const InPlace& in_place);

    // update with `in_place` on a variable already found: for callers that
    // keep the variable (variables are never removed) instead of looking its
    // key up on every change. f(current) -> ValueRef and in_place(sole,
    // dropped) -> bool as for Updater and InPlace, taken as they are so that
    // a call builds no std::function.
    template <class F, class G>
    static void update_found(Variable& variable, F&& f, G&& in_place) {
        ValueRef dropped, replaced;  // released once the turn is over
        Writing turn(variable);
        const ValueRef& held = turn.current();
        if (held && only_holder(held) && in_place(held, dropped)) return;
        turn.let_readers_in();
        replaced = turn.replace(f(held));
    }

    // Lock-free and allocation-free; empty when the variable is missing or has
    // no value.
    ValueRef get(std::string_view ns, std::string_view name) const;

    // Strips a leading "corvantis.library." and checks that exactly one dot
    // separates a non-empty namespace from a non-empty name.
    static bool normalize_path(std::string_view path, std::string& key);
    ValueRef get_path(std::string_view path) const;
    // False, storing nothing, when the path does not name a variable.
    bool set_path(std::string_view path, ValueRef value);
    bool set_path(std::string_view path, Value value);

    // Every key, ascending by byte value.
    std::vector<std::string> list() const;

  private:
    // Looks keys up either whole or as (namespace, name) without joining them.
    struct SplitKey {
        std::string_view ns;
        std::string_view name;
    };
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const;
        size_t operator()(SplitKey key) const;
    };
    struct KeyEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return a == b; }
        bool operator()(std::string_view a, SplitKey b) const;
        bool operator()(SplitKey a, std::string_view b) const { return (*this)(b, a); }
    };
    using Table = std::unordered_map<std::string, std::shared_ptr<Variable>, KeyHash, KeyEqual>;

    Library();
    std::shared_ptr<Variable> find(SplitKey key) const;
    // The variable, created without a value when missing.
    std::shared_ptr<Variable> intern(SplitKey key);

    std::mutex mutex;  // serialises the creation of variables
    AtomicShared<std::shared_ptr<const Table>> table;
};

// The settings the runtime itself reads, in namespace system; they need not
// hold a value, and only min_free_mb is given one at start-up.
inline constexpr std::string_view kSettingsNamespace = "system";
inline constexpr std::string_view kMaxDepthSetting = "max_depth";
inline constexpr std::string_view kDivisionDigitsSetting = "division_digits";
inline constexpr std::string_view kMinFreeMbSetting = "min_free_mb";
inline constexpr std::string_view kSettings[] = {kMaxDepthSetting, kDivisionDigitsSetting,
                                                 kMinFreeMbSetting};

// The deepest system.max_depth honoured: what the stack limit allows at 2796
// bytes a level, 3000 when the limit is unknown or unlimited.
int max_max_depth();
// system.max_depth when it is a number whose floor is 1 or more (cut to
// max_max_depth()); otherwise the smaller of 2000 and max_max_depth().
int read_max_depth();
// system.division_digits when it is a number whose floor is 1 or more (cut to
// 10000); otherwise 34.
int read_division_digits();

}  // namespace corvantis
