// Resolving speed on a generated program of about 100000 lines: a family of
// spacesuits with inherited fields and overriding methods, and capsules with
// nested loops, shadowing locals and calls. Reports lines per second.
#include <benchmark/benchmark.h>

#include <string>

#include "front/ast.h"
#include "resolver/resolve.h"

namespace {

using namespace corvantis;

constexpr int kUnits = 4000;  // 25 lines each

// One unit of the program: "@" stands for the unit's number, "^" for its
// superclass. Families are five deep: layouts copy their ancestors' fields, so
// realistic depths keep that cost small.
const char* const UNIT = R"(corvantis.spacesuit s@(^) {
    corvantis.public {
        corvantis.variable.number f@ = 1
        corvantis.capsule get() {
            corvantis.return(f@ + 1)
        }
    }
}
corvantis.capsule work@(corvantis.variable.number a, corvantis.container.list<corvantis.variable.number> xs) {
    corvantis.variable.number total = a
    s@ thing
    corvantis.statement.for (corvantis.variable.number i = 0; i < a; i = i + 1) {
        corvantis.variable.number total = total + xs[i]
        corvantis.statement.if (total > 3) {
            total = total - work@(i, xs[1:i]) * 2
        } corvantis.statement.else {
            thing.get()
        }
    }
    corvantis.statement.while (total > 0) {
        total = total - 1
    }
    corvantis.return(total)
}

)";

std::string unit(int i) {
    std::string number = std::to_string(i);
    std::string parent;
    if (i % 5 != 0) {
        parent = "s";
        parent += std::to_string(i - 1);
    }
    std::string out;
    for (const char* c = UNIT; *c; ++c) {
        if (*c == '@') {
            out += number;
        } else if (*c == '^') {
            out += parent;
        } else {
            out += *c;
        }
    }
    return out;
}

void BM_Resolve(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < kUnits; ++i)
        text += unit(i);
    ParseResult parsed = parse(text, 0);
    if (!parsed.errors.empty()) {
        state.SkipWithError(parsed.errors[0].message.c_str());
        return;
    }
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    for (auto _ : state) {
        ResolveResult result = resolve(parsed.program);
        if (!result.errors.empty()) {
            state.SkipWithError(result.errors[0].message.c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Resolve)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
