// Spaceships as an include names them: the file an include would load, and
// the names an include could be completed with.
#pragma once

#include <string>
#include <vector>

#include "front/loader.h"

namespace corvantis {

// The file the loader would take for an include of `name` written in the file
// at `including` (a document open in the editor counts as existing); "" when
// there is none.
std::string spaceship_file(const std::string& including, const std::string& name, bool rooted,
                           const OpenTexts& open);

// The spaceship names an include in the file at `including` may use: every
// ".corv" file beside it (unless `rooted`) and in the library directory, and
// every open document there, the including file itself left out. Sorted, once each.
std::vector<std::string> spaceship_names(const std::string& including, bool rooted,
                                         const OpenTexts& open);

}  // namespace corvantis
