#include "front/memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace corvantis {

namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

// Chunks start small, so that the tree of one prompt line costs little, and
// double up to a size at which huge pages pay off.
constexpr size_t kFirstChunk = 4096;
constexpr size_t kLargestChunk = size_t{8} << 20;

constexpr size_t kAlign = alignof(std::max_align_t);

}  // namespace

void advise_huge_pages(void* data, size_t bytes) {
#ifdef MADV_HUGEPAGE
    const auto first = reinterpret_cast<uintptr_t>(data);
    const uintptr_t low = (first + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t high = (first + bytes) & ~(kHugePage - 1);
    if (high > low) madvise(reinterpret_cast<void*>(low), high - low, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

NodeArena::~NodeArena() {
    for (void* chunk : chunks_)
        ::operator delete(chunk);
}

void* NodeArena::allocate(size_t bytes) {
    bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
    if (static_cast<size_t>(end_ - next_) < bytes) {
        size_t size = chunk_bytes_ == 0 ? kFirstChunk : std::min(chunk_bytes_ * 2, kLargestChunk);
        chunk_bytes_ = size;
        // A node bigger than a chunk gets a chunk of its own size.
        if (size < bytes) size = bytes;
        chunks_.reserve(chunks_.size() + 1);
        char* chunk = static_cast<char*>(::operator new(size));
        chunks_.push_back(chunk);
        if (size >= 2 * kHugePage) advise_huge_pages(chunk, size);
        next_ = chunk;
        end_ = chunk + size;
    }
    void* block = next_;
    next_ += bytes;
    return block;
}

}  // namespace corvantis
