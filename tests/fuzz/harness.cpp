// The allocation cap and the helpers of harness.h.
#include "tests/fuzz/harness.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

#include "front/loader.h"
#include "resolver/resolve.h"
#include "runtime/interrupt.h"
#include "runtime/library.h"
#include "value/value.h"

namespace corvantis::fuzz {
namespace {

// malloc(0) may return null, which would look like exhaustion here, so an empty request asks for
// one byte.
void* allocate(size_t n) {
    if (n > kMaxAllocation) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

// aligned_alloc wants a size that is a multiple of the alignment, so n is rounded up: 100 bytes at
// alignment 64 become (100 + 63) / 64 * 64 = 128. The cap is tested first, on the size as
// requested.
void* allocate_aligned(size_t n, std::align_val_t align) {
    if (n > kMaxAllocation) throw std::bad_alloc();
    size_t a = static_cast<size_t>(align);
    if (void* p = std::aligned_alloc(a, (n + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

using Clock = std::chrono::steady_clock;

// One watcher thread for the whole process, started by the first deadline: it
// sleeps until the armed deadline passes or is withdrawn.
struct Watcher {
    std::mutex lock;
    std::condition_variable changed;
    // Guarded by lock, as is due, which means something only while this is true.
    bool armed = false;
    Clock::time_point due;

    // The thread starts in the constructor's body, once the mutex, the condition variable and the
    // flag are initialised.
    Watcher() {
        std::thread([this] { watch(); }).detach();
    }

    // Holds the lock except while waiting. Because armed is read under it before each wait, a
    // deadline set before the thread first gets here is not missed.
    void watch() {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            if (!armed) {
                changed.wait(hold);
            } else {
                // A wake-up may come early or for nothing, so the clock decides.
                changed.wait_until(hold, due);
                // armed is read again because the deadline may have been withdrawn during the
                // wait. Clearing it after firing sends the loop back to the untimed wait;
                // otherwise a due time already past would make it spin.
                if (armed && Clock::now() >= due) {
                    interrupt_flag.store(true, std::memory_order_relaxed);
                    armed = false;
                }
            }
        }
    }

    void arm(bool on) {
        {
            std::lock_guard<std::mutex> hold(lock);
            armed = on;
            due = Clock::now() + std::chrono::milliseconds(kRunMilliseconds);
            // Cleared under the lock that watch() holds when it raises the flag, so a late
            // interrupt from the previous run is either wiped here or never raised.
            interrupt_flag.store(false, std::memory_order_relaxed);
        }
        changed.notify_one();
    }
};

Watcher& watcher() {
    // Never destroyed: the detached thread uses it until the process ends.
    static Watcher* shared = new Watcher;
    return *shared;
}

}  // namespace

RunDeadline::RunDeadline() {
    watcher().arm(true);
}

// Also runs when std::bad_alloc unwinds the run, so an abandoned run leaves no deadline armed.
RunDeadline::~RunDeadline() {
    watcher().arm(false);
}

std::shared_ptr<Image> load_and_resolve(const std::string& text) {
    // Set again for each input, since forget_library overwrites the library's listed entries.
    Library::instance().set("system", "max_depth", int_ref(kMaxDepth));
    auto image = std::make_shared<Image>();
    image->load_result = load(text, "");
    if (image->load_result.errors.empty())
        image->resolve_result = resolve(image->load_result.program);
    return image;
}

std::string enter_scratch_directory() {
    // A writable array, because mkdtemp replaces the X's in place.
    char dir[] = "/tmp/corv-fuzz-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
    return dir;
}

// A plain substring search, so it refuses more than module names: "profile" contains "file".
bool runs_safely(std::string_view text) {
    for (const char* word : {"file", "directory", "random"}) {
        if (text.find(word) != std::string_view::npos) return false;
    }
    return true;
}

void forget_library() {
    Library& library = Library::instance();
    for (const std::string& key : library.list())
        library.set_key(key, ValueRef());
}

}  // namespace corvantis::fuzz

using corvantis::fuzz::allocate;
using corvantis::fuzz::allocate_aligned;
using corvantis::fuzz::kMaxAllocation;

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
// Returns null instead of calling allocate, since an exception leaving a noexcept function would
// terminate the process.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    return n > kMaxAllocation ? nullptr : std::malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    return n > kMaxAllocation ? nullptr : std::malloc(n ? n : 1);
}
// free releases blocks from both malloc and aligned_alloc, so every form of delete can ignore its
// size and alignment arguments.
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
