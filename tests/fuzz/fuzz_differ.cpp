// Runs each input twice, on the compiled records and on the tree walker alone,
// and requires the two runs to agree byte for byte: the displayed output, every
// diagnostic with its position, and whether the run ended in an error. The
// harness bounds each run as fuzz_run does. The statement budget exists only
// for the harness, and the compiled records count a loop's steps and a
// declaration's parts in their own way, so a run that spends it on either path
// is not compared; nor is a run its deadline interrupted, the two paths being
// free to differ in speed. Inputs that read the clock or the host (time, system,
// analyze) may differ between two honest runs and are only loaded.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "driver/diagnostics.h"
#include "driver/interp.h"
#include "eval/evaluator.h"
#include "runtime/interrupt.h"
#include "runtime/library.h"
#include "tests/fuzz/harness.h"

using namespace corvantis;

namespace {

struct Outcome {
    std::string output;
    std::string diagnostics;
    bool failed = false;
    bool spent = false;  // the statement budget or the run's time ran out
};

Outcome run_once(const Image& image, bool reference) {
    fuzz::forget_library();
    Library::instance().set("system", "max_depth", int_ref(fuzz::kMaxDepth));
    Outcome out;
    fuzz::RunDeadline deadline;
    Evaluator evaluator(image.resolve_result, "main", false);
    evaluator.reference = reference;
    evaluator.steps_left = fuzz::kSteps;
    evaluator.run_entry(image.load_result.program, args_to_list({"fuzz.corv"}));
    out.output = std::move(evaluator.output);
    for (const EvalError& error : evaluator.errors) {
        out.diagnostics += format_error(error, image.load_result.sources);
        out.spent = out.spent || error.message == kBudgetSpentMessage ||
                    error.message == kInterruptedMessage;
    }
    out.failed = evaluator.failed;
    return out;
}

bool deterministic(std::string_view text) {
    for (const char* word : {"time", "system", "analyze"}) {
        if (text.find(word) != std::string_view::npos) return false;
    }
    return fuzz::runs_safely(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enter_scratch_directory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // Held until the library is emptied: a library variable may still hold an
    // instance whose spacesuit the image describes.
    std::shared_ptr<Image> image;
    try {
        image = fuzz::load_and_resolve(text);
        if (!image->load_result.errors.empty() || !image->resolve_result.errors.empty() ||
            !deterministic(text)) {
            return 0;
        }
        Outcome compiled = run_once(*image, false);
        Outcome walked = run_once(*image, true);
        if (compiled.spent || walked.spent) return 0;
        if (compiled.output != walked.output || compiled.diagnostics != walked.diagnostics ||
            compiled.failed != walked.failed) {
            std::fprintf(stderr,
                         "compiled and walked runs differ\n--- compiled output\n%s--- compiled "
                         "diagnostics\n%s--- walked output\n%s--- walked diagnostics\n%s",
                         compiled.output.c_str(), compiled.diagnostics.c_str(),
                         walked.output.c_str(), walked.diagnostics.c_str());
            std::abort();
        }
    } catch (const std::bad_alloc&) {
    }
    fuzz::forget_library();
    return 0;
}
