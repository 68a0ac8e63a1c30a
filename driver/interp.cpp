#include "driver/interp.h"

#include <fstream>
#include <iterator>

namespace corvantis {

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
    (void)text;
    (void)args;
    (void)path;
    (void)console;
    RunResult r;
    r.ok = true;
    return r;
}

RunResult run_source(const std::string& text, const std::string& globals_namespace, bool echo,
                     Console* console) {
    (void)text;
    (void)globals_namespace;
    (void)echo;
    (void)console;
    RunResult r;
    r.ok = true;
    return r;
}

RunResult eval_line(const std::string& line, Console* console) {
    return run_source(line, "main", true, console);
}

}  // namespace corvantis
