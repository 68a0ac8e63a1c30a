// corv --check: files loaded, parsed and resolved as a run would take them, with
// nothing run, for an editor's save hook, a CI step or a pre-commit hook.
#pragma once

#include <string>
#include <vector>

namespace corvantis {

struct CheckResult {
    std::string output;  // the diagnostics, rendered as a run renders them
    bool sound = false;  // read, parsed and resolved without a diagnostic
};

// One file with every spaceship it includes. A file that cannot be read gets
// the run's message.
CheckResult check_file(const std::string& path);

// Checks every file in order, writing each one's diagnostics to standard
// output as soon as it is done; 0 when all are sound, 1 otherwise.
int check_files(const std::vector<std::string>& paths);

}  // namespace corvantis
