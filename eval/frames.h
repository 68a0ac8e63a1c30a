#pragma once

// The cells of running capsules, kept on one stack the evaluator owns.
//
// Invariants:
// - Frames are taken and given back in strict last-in, first-out order: a
//   capsule's cells are given back before its caller's are.
// - Cells never move while their frame lives: the stack grows by adding a
//   chunk, never by moving one, so a pointer to a cell stays good while a
//   callee's frame is taken above it.
// - Every cell above the top is empty, so a new frame starts empty without
//   being cleared.

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "value/value.h"

namespace corvantis {

// The locals of one running capsule: parameters first, then every declaration.
struct Frame {
    std::span<ValueRef> cells;
};

class FrameStack {
  public:
    // `count` empty cells on top of the stack.
    [[gnu::always_inline]] ValueRef* take(size_t count) {
        if (count <= static_cast<size_t>(limit - top)) {
            ValueRef* cells = top;
            top += count;
            return cells;
        }
        return take_next(count);
    }

    // Empties and gives back the `count` cells the last `take` returned.
    [[gnu::always_inline]] void give_back(ValueRef* cells, size_t count) {
        // A frame without cells leaves the top where it is: taken before the
        // first chunk existed, it holds no cell at all, and making the top
        // that null would make the next frame null too.
        if (count == 0) return;
        // Released from the top down, as locals are on a native stack.
        for (size_t k = count; k > 0; --k)
            cells[k - 1].reset();
        top = cells;
        if (top == base && current > 0) back_to_previous();
    }

  private:
    static constexpr size_t kChunkCells = 1024;

    struct Chunk {
        std::unique_ptr<ValueRef[]> cells;
        size_t size = 0;
        size_t top = 0;  // the top while a later chunk is in use
    };

    // The first frame of a new chunk: the current one has no room left.
    ValueRef* take_next(size_t count);
    // The current chunk has emptied: the one below it is the top again.
    void back_to_previous();

    std::vector<Chunk> chunks;
    size_t current = 0;
    // The current chunk's cells: its first, the first free one, and its end.
    ValueRef* base = nullptr;
    ValueRef* top = nullptr;
    ValueRef* limit = nullptr;
};

}  // namespace corvantis
