// Runtime modules: paths under the language word that name a function to call
// or a constant, and the display pace. Module functions are rows of one table;
// call_module checks a row's arity once, in one wording, for all of them.
#include "eval/modules.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "eval/display.h"
#include "eval/evaluator.h"
#include "runtime/console.h"

namespace corvantis {

namespace {

using ModuleHandler = ValueRef (*)(Evaluator& ev, std::vector<ValueRef>& args, const Span& span);

struct ModuleFunction {
    std::string_view path;    // the joined path that calls it
    std::string_view family;  // how arity messages name it: family + "." + name
    std::string_view name;
    size_t arity;
    ModuleHandler handler;
};

ValueRef display(Evaluator& ev, std::vector<ValueRef>& args, const Span&) {
    ev.emit(to_string(*args[0]) + "\n");
    return nil_value();
}

const ModuleFunction MODULE_FUNCTIONS[] = {
    {"corvantis.console.display", "corvantis.console", "display", 1, display},
};

}  // namespace

bool flatten_path(const Expr& expr, std::vector<std::string>& parts) {
    // The chain is walked from its outer end, so the names are gathered in
    // reverse and turned round once the root is found.
    size_t first = parts.size();
    const Expr* at = &expr;
    for (;;) {
        if (std::holds_alternative<CorvantisLit>(at->node)) {
            parts.emplace_back("corvantis");
            break;
        }
        const auto* member = std::get_if<Member>(&at->node);
        if (!member || !member->object) return false;
        parts.push_back(member->member);
        at = member->object.get();
    }
    std::reverse(parts.begin() + static_cast<std::ptrdiff_t>(first), parts.end());
    return true;
}

std::string join_path(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '.';
        out += parts[i];
    }
    return out;
}

ValueRef module_constant(const std::vector<std::string>& parts) {
    return module_constant(parts, parts.size());
}

ValueRef module_constant(const std::vector<std::string>& parts, size_t count) {
    if (count == 3 && parts.size() >= 3 && parts[0] == "corvantis" && parts[1] == "bool") {
        if (parts[2] == "true") return bool_value(true);
        if (parts[2] == "false") return bool_value(false);
    }
    return nullptr;
}

bool path_is(const std::vector<std::string>& parts, std::string_view dotted) {
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            if (dotted.empty() || dotted[0] != '.') return false;
            dotted.remove_prefix(1);
        }
        if (!dotted.starts_with(parts[i])) return false;
        dotted.remove_prefix(parts[i].size());
    }
    return dotted.empty();
}

std::string duration_misuse(std::string_view text) {
    std::string t(text);
    return "a duration is not a value: " + t +
           " is a length of time, and corvantis.console.display(" + t +
           ") \u2014 which sets the pause the printer takes between two displayed lines \u2014 "
           "is the only place the language asks for one (\u00a78.2: there is no "
           "corvantis.variable.duration)";
}

ValueRef Evaluator::call_module(const std::vector<std::string>& parts, std::vector<ValueRef> args,
                                const Span& span) {
    for (const ModuleFunction& row : MODULE_FUNCTIONS) {
        if (!path_is(parts, row.path)) continue;
        if (args.size() != row.arity) {
            fail(span, arity_message(row.family, row.name, row.arity, args.size()));
            return {};
        }
        return row.handler(*this, args, span);
    }
    fail(span, "no such module function: " + join_path(parts));
    return {};
}

ValueRef Evaluator::set_display_pace(const DurationLit& pace, const Span& span) {
    long long nanoseconds = 0;
    if (!pace.value.floor().to_integer(nanoseconds) || nanoseconds < 0) {
        fail(span, "a pace of " + pace.text + " is not a length of time this can wait");
        return {};
    }
    if (console) {
        console->pace(nanoseconds);
        if (echo) {
            emit(nanoseconds == 0 ? std::string("display paced: off\n")
                                  : "display paced: " + pace.text + " between lines\n");
        }
    }
    return nil_value();
}

}  // namespace corvantis
