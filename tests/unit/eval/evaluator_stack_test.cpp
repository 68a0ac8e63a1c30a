// The native stack one level of nesting really takes. Each program runs on a
// thread whose stack this test allocates and paints; after the run, the lowest
// overwritten byte tells how deep the stack went. Two runs that stop at
// different depths give the bytes per level, which must stay well inside the
// budget the library's max_max_depth assumes.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "eval/evaluator.h"
#include "front/loader.h"
#include "resolver/resolve.h"

namespace corvantis {
namespace {

constexpr size_t kStackBytes = size_t{32} << 20;
constexpr unsigned char kPaint = 0xA5;

struct Run {
    const std::string* text;
    unsigned depth;
    std::string message;
};

void* run_program(void* arg) {
    Run& run = *static_cast<Run*>(arg);
    LoadResult loaded = load(*run.text, "");
    ResolveResult resolved = resolve(loaded.program);
    if (!loaded.errors.empty() || !resolved.errors.empty()) {
        run.message = "did not load or resolve";
        return nullptr;
    }
    Evaluator evaluator(resolved, "stack_test", false);
    evaluator.max_depth = run.depth;
    evaluator.run(loaded.program);
    if (!evaluator.errors.empty()) run.message = evaluator.errors.front().message;
    return nullptr;
}

// The scan reads bytes the sanitizer may still count as a dead thread's stack.
__attribute__((no_sanitize_address)) size_t untouched_bytes(const unsigned char* stack) {
    uint64_t paint = 0;
    std::memset(&paint, kPaint, sizeof paint);
    const auto* words = reinterpret_cast<const uint64_t*>(stack);
    size_t n = 0;
    while (n < kStackBytes / 8 && words[n] == paint)
        ++n;
    return n * 8;
}

// The stack bytes a run of `text` used when limited to `depth` levels.
size_t stack_used(const std::string& text, unsigned depth, std::string& message) {
    void* stack = mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (stack == MAP_FAILED) return 0;
    std::memset(stack, kPaint, kStackBytes);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, kStackBytes);
    Run run{&text, depth, {}};
    pthread_t thread;
    size_t used = 0;
    if (pthread_create(&thread, &attr, run_program, &run) == 0) {
        pthread_join(thread, nullptr);
        used = kStackBytes - untouched_bytes(static_cast<unsigned char*>(stack));
    }
    pthread_attr_destroy(&attr);
    munmap(stack, kStackBytes);
    message = run.message;
    return used;
}

struct Shape {
    const char* name;
    std::string text;
    const char* ends_with;  // the message that stops the run
};

// Spacesuit methods and field initialisers recurse through more frames per
// level than a plain capsule, so each shape is measured on its own.
const Shape SHAPES[] = {
    {"capsule recursion",
     "corvantis.capsule f(corvantis.variable.number n) {\n"
     "    corvantis.return(f(n + 1))\n"
     "}\n"
     "f(0)\n",
     "max_depth"},
    {"method recursion",
     "corvantis.spacesuit walker() {\n"
     "    corvantis.public {\n"
     "        corvantis.capsule go(corvantis.variable.number n) {\n"
     "            corvantis.variable.number next = n + 1\n"
     "            corvantis.statement.if (next > 0) {\n"
     "                go(next)\n"
     "            }\n"
     "        }\n"
     "    }\n"
     "}\n"
     "walker w\n"
     "w.go(0)\n",
     "max_depth"},
    {"construction recursion",
     "corvantis.spacesuit node() {\n"
     "    corvantis.protected {\n"
     "        node next = node()\n"
     "    }\n"
     "}\n"
     "node n\n",
     "max_depth"},
};

TEST(EvaluatorStack, EachLevelStaysWellInsideTheBudget) {
    for (const Shape& shape : SHAPES) {
        std::string low_message, high_message;
        size_t low = stack_used(shape.text, 300, low_message);
        size_t high = stack_used(shape.text, 1300, high_message);
        ASSERT_GT(low, 0u) << shape.name;
        EXPECT_NE(low_message.find(shape.ends_with), std::string::npos)
            << shape.name << ": " << low_message;
        EXPECT_NE(high_message.find("1300)"), std::string::npos)
            << shape.name << ": " << high_message;
        size_t per_level = (high - low) / 1000;
        std::printf("%s: %zu stack bytes per level\n", shape.name, per_level);
        EXPECT_LE(per_level, kLevelStackBytes / 2) << shape.name;
    }
}

}  // namespace
}  // namespace corvantis
