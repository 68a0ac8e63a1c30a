// Loading and parsing speed on a generated program of about 100000 lines
// mixing spacesuits, capsules, declarations, control statements and calls.
// Reports lines per second ("lines/s"); the goal is over a million in a Release
// build for BM_LoadAndParse. Freeing a tree is not part of loading it (a tree
// lives as long as the program runs), so it is measured on its own. Each
// benchmark warms up first: the first load in a process also pays for mapping
// fresh memory, which on some virtual machines costs several times the load
// itself and would swamp the steady figure.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "front/ast.h"
#include "front/lexer.h"
#include "front/loader.h"

namespace {

using namespace corvantis;

constexpr int kLines = 100000;

// One unit of the program; every name carries the unit's number.
std::string unit(int i) {
    const std::string n = std::to_string(i);
    return "// unit " + n +
           "\n"
           "corvantis.spacesuit Point" +
           n +
           "(Shape) {\n"
           "    corvantis.protected {\n"
           "        corvantis.variable.number x = 0\n"
           "        corvantis.container.map<corvantis.variable.string, "
           "corvantis.container.list<corvantis.variable.number>> seen\n"
           "    }\n"
           "    corvantis.public {\n"
           "        Point" +
           n +
           "(corvantis.variable.number a, corvantis.variable.number b) {\n"
           "            x = a + b * 2\n"
           "        }\n"
           "        corvantis.capsule norm() corvantis.returns(corvantis.variable.number) {\n"
           "            corvantis.return(x * x + 1)\n"
           "        }\n"
           "    }\n"
           "}\n"
           "corvantis.capsule work" +
           n +
           "(corvantis.container.list<corvantis.variable.number> xs) "
           "corvantis.returns(corvantis.variable.number) {\n"
           "    corvantis.variable.number total = 0\n"
           "    Point" +
           n +
           " p(1, 2)\n"
           "    corvantis.statement.for (corvantis.variable.number i = 0; i < xs.length(); "
           "i = i + 1) {\n"
           "        corvantis.statement.if (xs[i] % 2 == 0) {\n"
           "            total = total + xs[i]\n"
           "        } corvantis.statement.else {\n"
           "            total = total - xs[1:i].length() / 3\n"
           "        }\n"
           "    }\n"
           "    corvantis.variable.string s = \"total: \" + total.to_string()\n"
           "    corvantis.console.display(s)\n"
           "    corvantis.time.sleep(10ms)\n"
           "    corvantis.statement.while (!(total <= 0)) {\n"
           "        total = total - 1\n"
           "    }\n"
           "    corvantis.return(total + p.norm())\n"
           "}\n";
}

// Whole units until at least kLines lines; the count is the real line count.
struct Generated {
    std::string text;
    int lines = 0;
};

const Generated& program() {
    static const Generated generated = [] {
        Generated out;
        for (int i = 0; out.lines < kLines; ++i) {
            std::string u = unit(i);
            for (char c : u)
                out.lines += c == '\n';
            out.text += u;
        }
        return out;
    }();
    return generated;
}

void count_lines(benchmark::State& state) {
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(program().lines),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

// Ends one measured load: a load with errors stops the benchmark, and the tree
// is freed outside the measured time.
template <typename Result>
bool free_untimed(benchmark::State& state, Result& result) {
    if (!result.errors.empty()) {
        state.SkipWithError(result.errors[0].message.c_str());
        return false;
    }
    benchmark::DoNotOptimize(result.program.items.data());
    state.PauseTiming();
    result = Result{};
    state.ResumeTiming();
    return true;
}

// The program written to a scratch file once, for the loader to read.
class ProgramFile {
  public:
    ProgramFile() {
        char name[] = "/tmp/corvantis-bench-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) return;
        const std::string& text = program().text;
        bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(fd);
        path_ = name;
        if (!written) path_.clear();
    }
    ~ProgramFile() {
        if (!path_.empty()) unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// What `corv` does with a file before resolving it: read it, lex and parse it,
// and follow its includes (it has none).
void BM_LoadAndParse(benchmark::State& state) {
    static const ProgramFile file;
    if (file.path().empty()) {
        state.SkipWithError("cannot write the program file");
        return;
    }
    for (auto _ : state) {
        std::string text;
        if (!read_file(file.path(), text)) {
            state.SkipWithError("cannot read the program file");
            break;
        }
        LoadResult result = load(std::move(text), file.path());
        if (!free_untimed(state, result)) break;
    }
    count_lines(state);
}
BENCHMARK(BM_LoadAndParse)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(2.0);

void BM_LexAndParse(benchmark::State& state) {
    const std::string& text = program().text;
    for (auto _ : state) {
        ParseResult result = parse(std::string_view(text), 0);
        if (!free_untimed(state, result)) break;
    }
    count_lines(state);
}
BENCHMARK(BM_LexAndParse)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(2.0);

// Freeing the tree of the whole program.
void BM_FreeTree(benchmark::State& state) {
    const std::string& text = program().text;
    for (auto _ : state) {
        state.PauseTiming();
        ParseResult result = parse(std::string_view(text), 0);
        state.ResumeTiming();
        result = ParseResult{};
        benchmark::ClobberMemory();
    }
    count_lines(state);
}
BENCHMARK(BM_FreeTree)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(2.0);

// The two halves on their own, to see where the time goes.
void BM_LexOnly(benchmark::State& state) {
    const std::string& text = program().text;
    for (auto _ : state) {
        std::vector<Token> tokens = lex(std::string_view(text));
        benchmark::DoNotOptimize(tokens.data());
    }
    count_lines(state);
}
BENCHMARK(BM_LexOnly)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(2.0);

void BM_ParseOnly(benchmark::State& state) {
    const std::vector<Token> tokens = lex(std::string_view(program().text));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Token> copy = tokens;
        state.ResumeTiming();
        ParseResult result = parse(std::move(copy), 0);
        if (!free_untimed(state, result)) break;
    }
    count_lines(state);
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
