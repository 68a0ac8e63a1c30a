// Help texts: the overview of the whole language, what one runtime module
// answers to, and the methods a value answers to. Every text ends in a newline.
#pragma once

#include <string>
#include <string_view>

#include "value/value.h"

namespace corvantis {

std::string help_overview();
// `name` without the "corvantis." prefix, matched exactly; "" for a name that
// is not a runtime module.
std::string help_for_module(std::string_view name);
std::string help_for(const Value& value);

}  // namespace corvantis
