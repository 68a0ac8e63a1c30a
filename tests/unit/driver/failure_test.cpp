// A standard-library failure during a run ends that run with a one-line report
// and status 1, never with an escaping exception or an abort.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <new>
#include <string>
#include <system_error>

#include "driver/interp.h"

namespace corvantis {
namespace {

TEST(RunFailure, ReportsName) {
    EXPECT_EQ(failure_message(std::bad_alloc()), "corvantis: out of memory\n");
    EXPECT_EQ(failure_message(std::system_error(
                  std::make_error_code(std::errc::resource_unavailable_try_again))),
              "corvantis: system failure: resource temporarily unavailable\n");
}

// A program whose string outgrows the address space. The run happens in a
// child process whose address space is capped, so that the allocation fails
// quickly instead of taking the machine's memory.
TEST(RunFailure, OutOfMemoryEndsTheRunWithStatusOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator aborts on failure instead of throwing";
#else
    const std::string program =
        "corvantis.variable.string s = \"doubling\"\n"
        "corvantis.statement.while (corvantis.bool.true) {\n"
        "    s = s + s\n"
        "}\n";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(out[0]);
        rlimit cap{size_t{1} << 30, size_t{1} << 30};
        setrlimit(RLIMIT_AS, &cap);
        RunResult r = run_program(program, {"prog.corv"}, "prog.corv", nullptr);
        std::string report = std::to_string(r.status) + " " + r.output;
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
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(report, "1 corvantis: out of memory\n");
#endif
}

}  // namespace
}  // namespace corvantis
