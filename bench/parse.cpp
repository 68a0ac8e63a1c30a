// Lexing and parsing speed on a generated program of about 100000 lines mixing
// spacesuits, capsules, declarations, control statements and calls. Reports
// lines per second ("lines/s"); the goal is over a million in a Release build.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "front/ast.h"
#include "front/lexer.h"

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

void BM_LexAndParse(benchmark::State& state) {
    const std::string& text = program().text;
    for (auto _ : state) {
        ParseResult result = parse(std::string_view(text), 0);
        if (!result.errors.empty()) {
            state.SkipWithError(result.errors[0].message.c_str());
            break;
        }
        benchmark::DoNotOptimize(result.program.items.data());
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(program().lines),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LexAndParse)->Unit(benchmark::kMillisecond);

// The two halves on their own, to see where the time goes.
void BM_LexOnly(benchmark::State& state) {
    const std::string& text = program().text;
    for (auto _ : state) {
        std::vector<Token> tokens = lex(std::string_view(text));
        benchmark::DoNotOptimize(tokens.data());
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(program().lines),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LexOnly)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state) {
    const std::vector<Token> tokens = lex(std::string_view(program().text));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Token> copy = tokens;
        state.ResumeTiming();
        ParseResult result = parse(std::move(copy), 0);
        benchmark::DoNotOptimize(result.program.items.data());
        // The tree is freed outside the measured part, like the token copy.
        state.PauseTiming();
        result = ParseResult{};
        state.ResumeTiming();
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(program().lines),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
