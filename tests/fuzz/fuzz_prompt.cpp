// The prompt's line handling on arbitrary bytes. The input is cut into lines
// at newlines as the prompt reads them (a last line without one is dropped),
// and each line goes through prompt_line, the function the prompt calls on
// every line it reads, with one console for the whole input writing to
// /dev/null, until a line is a way out. So library commands, help, run words
// and language lines meet each other's leftovers as they do at a real prompt.
//
// Costs stay small: a run starts at most kSteps statements, calls nest at
// most kMaxDepth deep unless a line raises system.max_depth, an input is
// interrupted after fuzz::kRunMilliseconds, an input's first
// kMaxLines lines are handled and a single allocation above
// fuzz::kMaxAllocation throws std::bad_alloc. Skipped lines: those naming the
// file, directory or random modules (harness.h); those that could set a
// display pace (the printer would sleep between pieces); those naming a
// spacesuit, because an image that declares one is kept until the process
// exits and millions of them would fill the fuzzer's memory; and run words
// whose file is outside the scratch directory, where a device such as
// /dev/zero or a fifo could be read. A run word reaches the fixture programs
// written at start-up.
//
// A finding: a sanitizer report, an exception escaping prompt_line (it would
// end the prompt), an answer that does not end in a newline, or a way out
// whose status is not a byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "driver/interp.h"
#include "driver/repl.h"
#include "runtime/console.h"
#include "runtime/library.h"
#include "tests/fuzz/harness.h"

using namespace corvantis;

namespace {

constexpr int kMaxDepth = 64;
constexpr uint64_t kSteps = 5000;
constexpr int kMaxLines = 64;

// Programs the run words can reach: one that reads its arguments and returns
// a status, one that fails, one that includes the other.
struct Fixture {
    const char* name;
    const char* text;
};
constexpr Fixture FIXTURES[] = {
    {"a.corv",
     "corvantis.capsule corvantis.main(corvantis.container.list<corvantis.variable.string> args) "
     "corvantis.returns(corvantis.variable.number) {\n"
     "    corvantis.console.display(args)\n"
     "    corvantis.return(args.length())\n"
     "}\n"},
    {"b.corv", "corvantis.variable.number x = 1 / 0\n"},
    {"c.corv", "corvantis.include a\ncorvantis.console.display(\"c\")\n"},
};

Console* console = nullptr;

bool handled(std::string_view line) {
    if (!fuzz::runs_safely(line)) return false;
    if (line.find("spacesuit") != std::string_view::npos) return false;
    if (line.find("display") != std::string_view::npos && line.find("ms") != std::string_view::npos)
        return false;
    RunCommand command = parse_run_command(std::string(line));
    return !command.is_run || command.file.find('/') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string dir = fuzz::enter_scratch_directory();
    // The library directory is the scratch directory too, so that includes
    // find nothing of the machine's.
    setenv("CORVANTIS_PATH", dir.c_str(), 1);
    for (const Fixture& fixture : FIXTURES) {
        std::ofstream(fixture.name) << fixture.text;
    }
    std::FILE* sink = std::fopen("/dev/null", "w");
    if (!sink) std::abort();
    console = new Console(sink);
    set_statement_budget(kSteps);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    Library::instance().set("system", "max_depth", int_ref(kMaxDepth));
    console->pace(0);
    fuzz::RunDeadline deadline;
    int lines = 0;
    for (size_t at = 0; lines < kMaxLines; ++lines) {
        size_t newline = input.find('\n', at);
        if (newline == std::string_view::npos) break;
        std::string_view line = input.substr(at, newline - at);
        at = newline + 1;
        if (!handled(line)) continue;
        std::string out;
        int status = -1;
        bool leave = prompt_line(std::string(line), *console, out, status);
        if (!out.empty() && out.back() != '\n') std::abort();
        if (status < 0 || status > 255) std::abort();
        if (leave) break;
    }
    fuzz::forget_library();
    return 0;
}
