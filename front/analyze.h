// What a spaceship holds, told from its tokens alone: nothing is parsed, so a
// file that does not parse can still be described.
#pragma once

#include <string>

namespace corvantis {

// The report, one "key: value" line each; "" with `error` set when the file
// cannot be read.
std::string analyze_spaceship(const std::string& path, std::string& error);

}  // namespace corvantis
