// The rows built-in methods are declared in. Each kind's methods form one
// table; one dispatcher checks a row's arity and argument kind and words those
// failures, so a handler starts with arguments it may use as they are.
#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "eval/evaluator.h"

namespace corvantis {

// What the first argument must be. Later arguments, and the keys of a map,
// are checked by the handler.
enum class ArgKind { Any, Number, String, Bool, Time };

// One call of a built-in method, as its handler sees it.
struct MethodCall {
    Evaluator& ev;
    const ValueRef& self;
    std::vector<ValueRef>& args;
    const Span& span;
    std::string_view module;
    std::string_view name;
};

using MethodHandler = ValueRef (*)(MethodCall& call);

// Arity for a method that answers whatever it is given.
inline constexpr size_t kAnyArity = std::numeric_limits<size_t>::max();

struct MethodRow {
    std::string_view name;
    size_t arity;
    ArgKind arg;
    MethodHandler handler;
};

// A file value without a handle is no file at all; a string, list or map
// without a body cannot be built here but would be treated alike.
inline bool has_body(const Value& v) {
    switch (v.index()) {
        case kString:
            return *std::get_if<StringBody>(&v) != nullptr;
        case kList:
            return *std::get_if<ListBody>(&v) != nullptr;
        case kMap:
            return *std::get_if<MapRef>(&v) != nullptr;
        case kFile:
            return *std::get_if<std::shared_ptr<FileHandle>>(&v) != nullptr;
        default:
            return true;
    }
}

// The row that answers `name` on `receiver`, found once by a call site and
// kept while its receivers stay of one kind; null for nil, an instance,
// size() and a name the kind has no method of, which call_method words.
const MethodRow* builtin_method(const Value& receiver, std::string_view name);
// Checks the arguments' count and first kind against `row`, wording a
// mismatch, and runs its handler.
ValueRef run_row(Evaluator& ev, const MethodRow& row, const ValueRef& self, std::string_view module,
                 std::vector<ValueRef>& args, const Span& span);

// file_methods.cpp
std::span<const MethodRow> file_methods();

}  // namespace corvantis
