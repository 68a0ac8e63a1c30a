// The corv entry point: options are read only in the first argument position;
// everything after the file operand belongs to the program.
#include <malloc.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "driver/check.h"
#include "driver/interp.h"
#include "lsp/serve.h"
#include "runtime/console.h"
#include "runtime/system.h"
#include "runtime/watchdog.h"

namespace {

constexpr const char* kUsage =
    "usage: corv                             repl on stdin/stdout\n"
    "       corv --repl                      the same, spelled out\n"
    "       corv --run <file> [args]         run a file on stdout\n"
    "       corv <file> [args]               same as --run\n"
    "       corv --where                     resolved library path\n"
    "\n"
    "at the prompt: run <file> [args]  (also spelled interpret, --run)\n"
    "the gui terminal is a separate binary: corv-term\n";

// The build passes the project's version, the one the package carries and the
// prompt's banner names.
constexpr const char* kVersion = "corvantis " CORVANTIS_VERSION "\n";

int usage(int status) {
    std::fputs(kUsage, stderr);
    return status;
}

int where() {
    corvantis::LibraryPathSource source = corvantis::LibraryPathSource::None;
    std::string dir = corvantis::library_path(&source);
    std::printf("library: %s\nfrom:    %s\n", dir.empty() ? "(not found)" : dir.c_str(),
                corvantis::library_path_source_text(source));
    return 0;
}

int run(const std::string& file, std::vector<std::string> args) {
    if (file.empty()) return corvantis::run_repl();
    corvantis::start_runtime();
    int status = 0;
    {
        // The console's destructor writes whatever is still queued before the
        // process goes on to exit.
        corvantis::Console console;
        corvantis::RunResult r = corvantis::run_file(file, args, &console);
        std::fwrite(r.output.data(), 1, r.output.size(), stdout);
        std::fflush(stdout);
        status = r.status;
    }
    return status;
}

int dispatch(int argc, char** argv) {
    std::vector<std::string> words(argv, argv + argc);
    if (words.size() < 2) return corvantis::run_repl();
    const std::string& a = words[1];
    if (a == "-h" || a == "--help") return usage(2);
    if (a == "--where") return where();
    if (a == "--version") {
        std::fputs(kVersion, stdout);
        return 0;
    }
    if (a == "--check") {
        if (words.size() < 3) return usage(2);
        return corvantis::check_files(std::vector<std::string>(words.begin() + 2, words.end()));
    }
    if (a == "--lsp") return corvantis::serve_language_server(0, 1);
    if (a == "--repl") return corvantis::run_repl();
    if (a == "--run") {
        if (words.size() < 3) return usage(2);
        return run(words[2], std::vector<std::string>(words.begin() + 3, words.end()));
    }
    if (a.empty() || a[0] == '-') {
        std::fprintf(stderr, "corvantis: unknown option %s\n", a.c_str());
        return usage(2);
    }
    return run(a, std::vector<std::string>(words.begin() + 2, words.end()));
}

// A program that fills a big list or map afresh in every round of a loop
// drops megabytes at the end of each round. By default the allocator hands
// them back to the system (and serves big arrays straight from it), so the
// next round takes them again one page fault at a time; with the thresholds
// fixed at the top of the allocator's own sliding range, the memory is
// reused instead. The peak stays what the program holds at once.
void keep_freed_memory() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace

// Runs catch the standard library's failures themselves; what is left is
// start-up (the watchdog and printer threads) and the prompt's own work.
int main(int argc, char** argv) {
    keep_freed_memory();
    try {
        return dispatch(argc, argv);
    } catch (const std::exception& e) {
        std::string report = corvantis::failure_message(e);
        std::fwrite(report.data(), 1, report.size(), stdout);
        std::fflush(stdout);
        return 1;
    }
}
