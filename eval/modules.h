// Paths rooted at the language word: how an expression becomes a module path,
// the constants such a path can name, and the one message for a duration used
// anywhere but a display pace.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "front/ast.h"
#include "value/value.h"

namespace corvantis {

// Appends the components of a member chain rooted at `corvantis`; false (with
// `parts` partly filled) for any other expression.
bool flatten_path(const Expr& expr, std::vector<std::string>& parts);
// The components joined with "."; "" for none.
std::string join_path(const std::vector<std::string>& parts);
// The value a path names, or null: corvantis.bool.true and corvantis.bool.false.
ValueRef module_constant(const std::vector<std::string>& parts);
// The same for the first `count` components.
ValueRef module_constant(const std::vector<std::string>& parts, size_t count);
// Whether the components spell `dotted` (such as "corvantis.console.display"),
// compared without joining them.
bool path_is(const std::vector<std::string>& parts, std::string_view dotted);
// The message for a duration literal (its text as written) used as a value.
std::string duration_misuse(std::string_view text);

}  // namespace corvantis
