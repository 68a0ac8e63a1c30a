#pragma once

// Runs a whole program under a nesting limit and a statement budget, for tests
// that hold a short path to the stop its general path would make: what the
// program printed, and its first error with where it was found.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "eval/evaluator.h"
#include "front/loader.h"
#include "resolver/resolve.h"

namespace corvantis {

struct LimitedOutcome {
    std::string output;
    std::string error;  // the first one, as "message at line:column"
};

// depth or steps 0: the evaluator's own default. `reference`: on the tree
// walker alone.
inline LimitedOutcome run_limited_as(const std::string& text, unsigned depth, uint64_t steps,
                                     bool reference) {
    LoadResult loaded = load(text, "");
    ResolveResult resolved = resolve(loaded.program);
    EXPECT_TRUE(loaded.errors.empty() && resolved.errors.empty()) << text;
    Evaluator evaluator(resolved, "limited_run", false);
    evaluator.reference = reference;
    if (depth) evaluator.max_depth = depth;
    if (steps) evaluator.steps_left = steps;
    evaluator.run(loaded.program);
    LimitedOutcome out{evaluator.output, ""};
    if (!evaluator.errors.empty()) {
        const EvalError& e = evaluator.errors.front();
        // By line and column rather than offset: forms of a program compared
        // with each other may differ in length before the error.
        size_t line_start = text.rfind('\n', e.span.start == 0 ? 0 : e.span.start - 1);
        size_t column = e.span.start - (line_start == std::string::npos ? 0 : line_start + 1);
        out.error = e.message + " at " + std::to_string(e.span.line) + ":" + std::to_string(column);
    }
    return out;
}

inline LimitedOutcome run_limited(const std::string& text, unsigned depth, uint64_t steps) {
    return run_limited_as(text, depth, steps, false);
}

}  // namespace corvantis
