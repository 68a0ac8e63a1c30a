// The per-thread pools' refill from the spare list or a new slab, and the
// hand-over of a thread's free list when it ends.
#include "value/blocks.h"

#include <cstdint>
#include <mutex>
#include <new>

namespace corvantis::blocks {

namespace {

// Blocks handed over by threads that ended.
struct SpareBlocks {
    std::mutex lock;
    FreeBlock* head = nullptr;
};

template <size_t kBytes>
SpareBlocks& spare_blocks() {
    // Never destroyed: blocks are handed over until the last thread ends.
    static SpareBlocks* spare = new SpareBlocks;
    return *spare;
}

template <size_t kBytes>
struct Drain {
    ~Drain() {
        FreeList& list = free_blocks<kBytes>;
        list.closed = true;
        FreeBlock* head = list.head;
        if (!head) return;
        FreeBlock* tail = head;
        while (tail->next)
            tail = tail->next;
        SpareBlocks& spare = spare_blocks<kBytes>();
        std::lock_guard<std::mutex> hold(spare.lock);
        tail->next = spare.head;
        spare.head = head;
        list.head = nullptr;
    }
};

template <size_t kBytes>
thread_local Drain<kBytes> drain;

}  // namespace

template <size_t kBytes>
void* refill() {
    FreeList& list = free_blocks<kBytes>;
    if (list.closed) return ::operator new(kBytes);
    // The first refill on a thread arms the hand-over at its exit.
    (void)&drain<kBytes>;
    SpareBlocks& spare = spare_blocks<kBytes>();
    {
        std::lock_guard<std::mutex> hold(spare.lock);
        if (FreeBlock* block = spare.head) {
            spare.head = nullptr;
            list.head = block->next;
            return block;
        }
    }
    auto* room = static_cast<char*>(::operator new(kSlabBytes));
    // The first block starts on a cache line, so that every value block lies
    // within one line, not across two. The general allocator is not asked for
    // that alignment: it would set aside more than the slab for it.
    auto start = reinterpret_cast<uintptr_t>(room);
    char* slab = room + (-start & (kValueBlockBytes - 1));
    list.carve = slab + kBytes;
    // Whole blocks only: a slab need not divide into them exactly.
    list.carve_end = slab + static_cast<size_t>(room + kSlabBytes - slab) / kBytes * kBytes;
    return slab;
}

template void* refill<kSmallBlockBytes>();
template void* refill<kTextBlockBytes>();
template void* refill<kValueBlockBytes>();

}  // namespace corvantis::blocks
