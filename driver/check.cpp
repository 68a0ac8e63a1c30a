// A check stops where a run would stop before evaluating: parse errors (of the
// file or any spaceship) end it before resolving, so the report is exactly the
// one a run of the file would print.
#include "driver/check.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "driver/diagnostics.h"
#include "driver/interp.h"
#include "front/loader.h"
#include "resolver/resolve.h"

namespace corvantis {
namespace {

template <typename Error>
std::string rendered(const std::vector<Error>& errors, const SourceMap& sources) {
    std::string out;
    for (const Error& error : errors)
        out += format_error(error, sources);
    return out;
}

}  // namespace

CheckResult check_file(const std::string& path) {
    CheckResult r;
    try {
        std::string text;
        if (!read_file(path, text)) {
            r.output = "corvantis: cannot read " + path + "\n";
            return r;
        }
        LoadResult loaded = load(std::move(text), path);
        if (!loaded.errors.empty()) {
            r.output = rendered(loaded.errors, loaded.sources);
            return r;
        }
        ResolveResult resolved = resolve(loaded.program);
        r.output = rendered(resolved.errors, loaded.sources);
        r.sound = resolved.errors.empty();
    } catch (const std::exception& e) {
        // A file too large for memory ends this file's check, not the others'.
        r.output = failure_message(e);
        r.sound = false;
    }
    return r;
}

int check_files(const std::vector<std::string>& paths) {
    bool sound = true;
    for (const std::string& path : paths) {
        CheckResult r = check_file(path);
        std::fwrite(r.output.data(), 1, r.output.size(), stdout);
        std::fflush(stdout);
        sound = sound && r.sound;
    }
    return sound ? 0 : 1;
}

}  // namespace corvantis
