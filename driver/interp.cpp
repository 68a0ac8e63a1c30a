#include "driver/interp.h"

#include <fstream>
#include <iterator>
#include <memory>

#include "resolver/diagnostics.h"

namespace corvantis {
namespace {

// Appends every error of one phase, rendered, to the run's output.
template <typename Error>
void report(std::string& output, const std::vector<Error>& errors, const SourceMap& sources) {
    for (const Error& error : errors) {
        output += format_error(error, sources);
    }
}

// Loads and parses `text` and every spaceship it includes into the image. On
// any error the run ends here: the errors are reported with status 1.
bool load_image(Image& image, const std::string& text, const std::string& path, RunResult& r) {
    image.load_result = load(text, path);
    const LoadResult& loaded = image.load_result;
    if (loaded.errors.empty()) return true;
    report(r.output, loaded.errors, loaded.sources);
    r.status = 1;
    return false;
}

// Resolves the loaded program into the image. On any error the run ends here:
// the errors are reported with status 1.
bool resolve_image(Image& image, RunResult& r) {
    image.resolve_result = resolve(image.load_result.program);
    const std::vector<ResolveError>& errors = image.resolve_result.errors;
    if (errors.empty()) return true;
    report(r.output, errors, image.load_result.sources);
    r.status = 1;
    return false;
}

}  // namespace

RunResult run_file(const std::string& path, const std::vector<std::string>& args,
                   Console* console) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        RunResult r;
        r.output = "corvantis: cannot read " + path + "\n";
        r.status = 2;
        return r;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        RunResult r;
        r.output = "corvantis: cannot read " + path + "\n";
        r.status = 2;
        return r;
    }
    std::vector<std::string> full;
    full.reserve(args.size() + 1);
    full.push_back(path);
    full.insert(full.end(), args.begin(), args.end());
    return run_program(text, full, path, console);
}

RunResult run_program(const std::string& text, const std::vector<std::string>& args,
                      const std::string& path, Console* console) {
    (void)args;
    (void)console;
    RunResult r;
    auto image = std::make_shared<Image>();
    if (!load_image(*image, text, path, r)) return r;
    if (!resolve_image(*image, r)) return r;
    // Evaluating with `args` on `console` goes here.
    r.ok = true;
    return r;
}

RunResult run_source(const std::string& text, const std::string& globals_namespace, bool echo,
                     Console* console) {
    (void)globals_namespace;
    (void)echo;
    (void)console;
    RunResult r;
    auto image = std::make_shared<Image>();
    // Prompt text has no file: its includes are looked up from the working directory.
    if (!load_image(*image, text, "", r)) return r;
    if (!resolve_image(*image, r)) return r;
    // Evaluating the top-level statements goes here.
    r.ok = true;
    return r;
}

RunResult eval_line(const std::string& line, Console* console) {
    return run_source(line, "main", true, console);
}

}  // namespace corvantis
