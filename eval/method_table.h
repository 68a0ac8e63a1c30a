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

// file_methods.cpp
std::span<const MethodRow> file_methods();

}  // namespace corvantis
