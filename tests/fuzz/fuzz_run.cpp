// Load, resolve and evaluate arbitrary bytes as a program. The harness keeps
// each input small in what it may cost: calls nest at most kMaxDepth deep, a
// run starts at most kSteps statements (so a legitimate endless loop ends the
// input), and a single allocation above kMaxAllocation throws std::bad_alloc
// as it would on a machine without the memory, which ends the input too: the
// exact sum of 1e999999999 and 1 or a string doubled forty times is the
// program's own request, not a fault. Anything else that goes wrong — a
// sanitizer report, an escaping exception, a malformed diagnostic — is a
// finding.
//
// Inputs that name the file, directory or random modules are loaded and
// resolved but not run: opening a file for writing or changing the working
// directory could reach real files on the fuzzing machine, and a random draw
// spends its gathering window and differs from run to run.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "driver/interp.h"
#include "eval/evaluator.h"
#include "resolver/diagnostics.h"
#include "runtime/library.h"

using namespace corvantis;

namespace {

constexpr int kMaxDepth = 64;
constexpr uint64_t kSteps = 20000;
constexpr size_t kMaxAllocation = size_t{64} << 20;

void* allocate(size_t n) {
    if (n > kMaxAllocation) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

void* allocate_aligned(size_t n, std::align_val_t align) {
    if (n > kMaxAllocation) throw std::bad_alloc();
    size_t a = static_cast<size_t>(align);
    if (void* p = std::aligned_alloc(a, (n + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

bool runs_safely(const std::string& text) {
    for (const char* word : {"file", "directory", "random"}) {
        if (text.find(word) != std::string::npos) return false;
    }
    return true;
}

template <class Error>
void render(const std::vector<Error>& errors, const SourceMap& sources) {
    for (const Error& error : errors) {
        std::string shown = format_error(error, sources);
        if (shown.rfind("corvantis: ", 0) != 0 || shown.back() != '\n') std::abort();
    }
}

// Library variables outlive a run; emptying them keeps one input from
// changing what the next one does.
void forget_library() {
    Library& library = Library::instance();
    for (const std::string& key : library.list())
        library.set_key(key, ValueRef());
}

}  // namespace

void* operator new(size_t n) {
    return allocate(n);
}
void* operator new[](size_t n) {
    return allocate(n);
}
void* operator new(size_t n, std::align_val_t a) {
    return allocate_aligned(n, a);
}
void* operator new[](size_t n, std::align_val_t a) {
    return allocate_aligned(n, a);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    return n > kMaxAllocation ? nullptr : std::malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    return n > kMaxAllocation ? nullptr : std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Includes are looked up from the working directory, and file modules
    // work in it: an empty directory of its own keeps the inputs away from
    // anything real.
    char dir[] = "/tmp/corv-fuzz-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Library::instance().set("system", "max_depth", int_ref(kMaxDepth));
    auto image = std::make_shared<Image>();
    try {
        image->load_result = load(text, "");
        const LoadResult& loaded = image->load_result;
        render(loaded.errors, loaded.sources);
        if (!loaded.errors.empty()) return 0;
        image->resolve_result = resolve(loaded.program);
        render(image->resolve_result.errors, loaded.sources);
        if (!image->resolve_result.errors.empty() || !runs_safely(text)) return 0;
        {
            Evaluator evaluator(image->resolve_result, "main", false);
            evaluator.steps_left = kSteps;
            evaluator.run_entry(loaded.program, args_to_list({"fuzz.corv"}));
            render(evaluator.errors, loaded.sources);
        }
    } catch (const std::bad_alloc&) {
    }
    forget_library();
    return 0;
}
