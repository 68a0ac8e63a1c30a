// Memory for the front end's large, short-lived structures: the token list of a
// source and the nodes of its syntax tree.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace corvantis {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + bytes)
// with huge pages. A large token list or tree touches tens of megabytes of
// fresh memory, and on first touch every 4 KiB page costs a fault; huge pages
// cut that to one fault per 2 MiB. Only advice: where it is declined, or the
// range holds no whole huge page, nothing changes.
void advise_huge_pages(void* data, size_t bytes);

// The blocks of one parse's tree nodes, handed out in order from chunks that
// grow as the tree does. A block is never given back on its own: the chunks are
// freed together once every node made from them is gone, which the allocators
// inside the nodes' control blocks ensure by sharing ownership of the arena.
// Only the parsing thread allocates; nodes may be released on any thread.
class NodeArena {
  public:
    NodeArena() = default;
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;
    ~NodeArena();

    void* allocate(size_t bytes);

  private:
    std::vector<void*> chunks_;
    char* next_ = nullptr;
    char* end_ = nullptr;
    size_t chunk_bytes_ = 0;  // size of the newest chunk
};

// An allocator over a shared NodeArena, for std::allocate_shared.
template <class T>
struct ArenaAllocator {
    using value_type = T;

    explicit ArenaAllocator(std::shared_ptr<NodeArena> owner) : arena(std::move(owner)) {}
    template <class U>
    ArenaAllocator(const ArenaAllocator<U>& other) : arena(other.arena) {}

    T* allocate(size_t n) { return static_cast<T*>(arena->allocate(n * sizeof(T))); }
    void deallocate(T*, size_t) {}

    template <class U>
    bool operator==(const ArenaAllocator<U>& other) const {
        return arena == other.arena;
    }

    std::shared_ptr<NodeArena> arena;
};

}  // namespace corvantis
