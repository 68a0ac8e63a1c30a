#pragma once

// The per-thread pools that value blocks come from, declared here so that the
// hottest places that make or drop a value take or give back a block in line;
// the lists' refill and their hand-over at a thread's end are in
// value/blocks.cpp.

#include <cstddef>
#include <new>

namespace corvantis::blocks {

// Values are made and dropped at a great rate, so their blocks (the value
// with its reference counts) are carved from slabs and go back to a
// per-thread free list, never to the general allocator: a list of a hundred
// thousand numbers dropped and built again takes every block from the list,
// without malloc's per-block work, its headers, or its merging of freed
// chunks. The free list holds at most as many blocks as were ever alive at
// once, which the peak resident size counted already.
//
// Slabs are never given back: a block may be released on any thread, long
// after the thread that carved it ended. A thread that ends hands its free
// list to a shared spare list, where the next thread short of blocks finds
// them. The per-thread list is trivially destructible, so a block freed
// while its thread exits (after the hand-over) still finds it; such a block
// is simply not reused.
//
// There are three sizes of block: a value with its count takes 32 bytes (two
// to a cache line), the header of a text's body with its counts 48, a larger
// object 64. Each size keeps lists of its own.
constexpr size_t kValueBlockBytes = 64;
constexpr size_t kTextBlockBytes = 48;
constexpr size_t kSmallBlockBytes = 32;
constexpr size_t kSlabBytes = 64 * 1024;
// Under AddressSanitizer every block comes from it and goes back to it at
// once, so that a use after release is still caught, and no slab is left for
// its leak check to report at exit. GCC names that build by a macro, Clang
// (the fuzzing build) by a feature test.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANTIS_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(CORVANTIS_ADDRESS_SANITIZER)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

// The block size that holds an object of `bytes`.
constexpr size_t block_bytes(size_t bytes) {
    return bytes <= kSmallBlockBytes  ? kSmallBlockBytes
           : bytes <= kTextBlockBytes ? kTextBlockBytes
                                      : kValueBlockBytes;
}

struct FreeBlock {
    FreeBlock* next;
};

struct FreeList {
    FreeBlock* head = nullptr;
    char* carve = nullptr;  // the rest of the current slab
    char* carve_end = nullptr;
    bool closed = false;
};

template <size_t kBytes>
inline thread_local FreeList free_blocks;

// A block when the free list is empty: the spare list's, or a new slab's
// (value/blocks.cpp).
template <size_t kBytes>
[[gnu::noinline]] void* refill();

template <class T>
struct BlockAlloc {
    using value_type = T;
    static constexpr size_t kBytes = block_bytes(sizeof(T));
    static_assert(sizeof(T) <= kBytes && alignof(T) <= 16);

    BlockAlloc() = default;
    template <class U>
    BlockAlloc(const BlockAlloc<U>&) {}

    T* allocate(size_t n) {
        if (!kPooled || n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
        FreeList& list = free_blocks<kBytes>;
        if (FreeBlock* block = list.head) {
            list.head = block->next;
            // The next block lies wherever its value was released: it is
            // fetched now, while this one is filled, not waited for on the
            // next allocation.
            __builtin_prefetch(block->next, 1);
            return reinterpret_cast<T*>(block);
        }
        if (list.carve != list.carve_end) {
            char* block = list.carve;
            list.carve += kBytes;
            return reinterpret_cast<T*>(block);
        }
        return static_cast<T*>(refill<kBytes>());
    }

    void deallocate(T* p, size_t n) {
        if (!kPooled || n != 1) {
            ::operator delete(p);
            return;
        }
        FreeList& list = free_blocks<kBytes>;
        // Once the thread's list was handed over, the block stays unused.
        if (list.closed) return;
        auto* block = reinterpret_cast<FreeBlock*>(p);
        block->next = list.head;
        list.head = block;
    }

    template <class U>
    bool operator==(const BlockAlloc<U>&) const {
        return true;
    }
};

}  // namespace corvantis::blocks
