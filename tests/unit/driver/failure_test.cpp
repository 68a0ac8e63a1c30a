// A standard-library failure during a run, or during the prompt's own work on
// a line, ends that run or line with a one-line report (status 1 for a run),
// never with an escaping exception or an abort.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "driver/interp.h"
#include "driver/repl.h"
#include "runtime/console.h"
#include "runtime/library.h"

namespace corvantis {
namespace {

TEST(RunFailure, ReportsName) {
    EXPECT_EQ(failure_message(std::bad_alloc()), "corvantis: out of memory\n");
    EXPECT_EQ(failure_message(std::system_error(
                  std::make_error_code(std::errc::resource_unavailable_try_again))),
              "corvantis: system failure: resource temporarily unavailable\n");
}

// Runs `work` in a child process whose address space is capped at `cap` bytes,
// so that an allocation fails quickly instead of taking the machine's memory,
// and returns what it reports.
[[maybe_unused]] std::string in_capped_child(size_t cap, const std::function<std::string()>& work) {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    pid_t child = fork();
    if (child < 0) return "no child";
    if (child == 0) {
        close(out[0]);
        rlimit limit{cap, cap};
        setrlimit(RLIMIT_AS, &limit);
        std::string report = work();
        ssize_t written = write(out[1], report.data(), report.size());
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 3);
    }
    close(out[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child) return "lost the child";
    if (!WIFEXITED(status)) return "the child ended by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0) return "the child exited " + std::to_string(WEXITSTATUS(status));
    return report;
}

// A program whose string outgrows the address space.
TEST(RunFailure, OutOfMemoryEndsTheRunWithStatusOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator aborts on failure instead of throwing";
#else
    const std::string program =
        "corvantis.variable.string s = \"doubling\"\n"
        "corvantis.statement.while (corvantis.bool.true) {\n"
        "    s = s + s\n"
        "}\n";
    std::string report = in_capped_child(size_t{1} << 30, [&] {
        RunResult r = run_program(program, {"prog.corv"}, "prog.corv", nullptr);
        return std::to_string(r.status) + " " + r.output;
    });
    EXPECT_EQ(report, "1 corvantis: out of memory\n");
#endif
}

// The prompt's own work outside a run: showing a variable whose display text
// cannot fit in memory is reported, and the prompt goes on with the next line.
TEST(RunFailure, OutOfMemoryInALibraryCommandLeavesThePromptRunning) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator aborts on failure instead of throwing";
#else
    std::string report = in_capped_child(size_t{256} << 20, [] {
        // A list holding the same list twice, forty levels deep: a tiny value
        // whose display text has 2^40 elements.
        ValueRef huge = make_value(Value{true});
        for (int level = 0; level < 40; ++level)
            huge = make_value(std::vector<ValueRef>{huge, huge});
        Library::instance().set("main", "huge", huge);
        std::FILE* sink = std::fopen("/dev/null", "w");
        Console console(sink);
        std::string answers;
        for (const char* line : {":get main.huge", ":vars", "exit"}) {
            std::string out;
            int status = -1;
            bool leaves = prompt_line(line, console, out, status);
            answers += (leaves ? "leaves " : "stays ") + std::to_string(status) + " " + out;
        }
        return answers;
    });
    EXPECT_EQ(report,
              "stays 0 corvantis: out of memory\n"
              "stays 0 corvantis: out of memory\n"
              "leaves 0 ");
#endif
}

}  // namespace
}  // namespace corvantis
