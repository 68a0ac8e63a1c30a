// Load, resolve and evaluate arbitrary bytes as a program. The harness keeps
// each input small in what it may cost: calls nest at most fuzz::kMaxDepth
// deep, a run starts at most fuzz::kSteps statements (so a legitimate endless
// loop ends the input), a run is interrupted after fuzz::kRunMilliseconds,
// and a single allocation above fuzz::kMaxAllocation
// throws std::bad_alloc, which ends the input too. Anything else that goes wrong — a
// sanitizer report, an escaping exception, a malformed diagnostic — is a
// finding. Inputs that name the file, directory or random modules are loaded
// and resolved but not run (harness.h says why).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "driver/diagnostics.h"
#include "driver/interp.h"
#include "eval/evaluator.h"
#include "tests/fuzz/harness.h"

using namespace corvantis;

namespace {

template <class Error>
void render(const std::vector<Error>& errors, const SourceMap& sources) {
    for (const Error& error : errors) {
        std::string shown = format_error(error, sources);
        if (shown.rfind("corvantis: ", 0) != 0 || shown.back() != '\n') std::abort();
    }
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
        const LoadResult& loaded = image->load_result;
        render(loaded.errors, loaded.sources);
        if (!loaded.errors.empty()) return 0;
        render(image->resolve_result.errors, loaded.sources);
        if (!image->resolve_result.errors.empty() || !fuzz::runs_safely(text)) return 0;
        {
            fuzz::RunDeadline deadline;
            Evaluator evaluator(image->resolve_result, "main", false);
            evaluator.steps_left = fuzz::kSteps;
            evaluator.run_entry(loaded.program, args_to_list({"fuzz.corv"}));
            render(evaluator.errors, loaded.sources);
        }
    } catch (const std::bad_alloc&) {
    }
    fuzz::forget_library();
    return 0;
}
