// A shared handle (a std::shared_ptr, or a value handle with the same
// operations) that several threads may load and store at once.
//
// Why not std::atomic<std::shared_ptr>: this toolchain's version (GCC 12)
// releases its internal lock bit with relaxed order at the end of a load, so a
// later store's write of the pointer is not ordered after the load's read of
// it: a data race by the memory model, and ThreadSanitizer reports it.
//
// Here a one-bit spin flag guards the pointer, taken with acquire and cleared
// with release on every path. It is held only while a pointer is copied or
// swapped (one reference-count increment at most), never across an allocation
// or a destructor, so a reader waits at most for another thread's pointer copy
// and never for a writer's mutex.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace corvantis {

// Whether `p` is the only handle on what it points at, where other threads
// may hold handles and drop them at any moment. A handle another thread
// dropped a moment ago counts as gone; the fence orders that thread's reads
// through it before whatever the caller then does to the object. Under
// ThreadSanitizer, which cannot follow such a fence, the answer is always no,
// so that build takes the path that changes nothing another thread can see.
template <class Handle>
bool only_holder(const Handle& p) {
#if defined(__SANITIZE_THREAD__)
    (void)p;
    return false;
#else
    if (p.use_count() != 1) return false;
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
#endif
}

template <class Handle>
class AtomicShared {
  public:
    AtomicShared() = default;
    explicit AtomicShared(Handle p) : ptr(std::move(p)) {}
    AtomicShared(const AtomicShared&) = delete;
    AtomicShared& operator=(const AtomicShared&) = delete;

    Handle load() const {
        Hold hold(flag);
        return ptr;
    }

    void store(Handle p) {
        {
            Hold hold(flag);
            ptr.swap(p);
        }
        // The old pointee, if this was its last owner, is destroyed here,
        // after the flag is cleared.
    }

    // Runs f(the held pointer) with the flag held, so that no load can copy
    // the pointer and no store replace it while f runs. f must not allocate,
    // block or release anything: every reader spins until it returns.
    template <class F>
    decltype(auto) while_held(F&& f) {
        Hold hold(flag);
        return f(ptr);
    }

    // The pointer itself, for a caller that knows no other thread can reach
    // this object now.
    Handle& unsynchronized() { return ptr; }
    const Handle& unsynchronized() const { return ptr; }

    // Stores `p` and hands back what was there, for the caller to release.
    Handle exchange(Handle p) {
        Hold hold(flag);
        ptr.swap(p);
        return p;
    }

  private:
    class Hold {
      public:
        explicit Hold(std::atomic_flag& f) : f(f) {
            while (f.test_and_set(std::memory_order_acquire)) {
                while (f.test(std::memory_order_relaxed))
                    std::this_thread::yield();
            }
        }
        ~Hold() { f.clear(std::memory_order_release); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        std::atomic_flag& f;
    };

    mutable std::atomic_flag flag;
    Handle ptr;
};

}  // namespace corvantis
