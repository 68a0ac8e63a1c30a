#pragma once

// Values built straight into a pooled block (see value/pool.h).

#include <utility>
#include <variant>

#include "value/pool.h"
#include "value/value.h"

namespace corvantis {

// A new value in a block from this thread's pool.
template <class... Args>
ValueRef make_pooled(Args&&... args) {
    blocks::BlockAlloc<ValueBlock> pool;
    ValueBlock* room = pool.allocate(1);
    try {
        return ValueRef::adopt(new (room)
                                   ValueBlock(ValueBlock::kPooled, std::forward<Args>(args)...));
    } catch (...) {
        pool.deallocate(room, 1);
        throw;
    }
}

// A whole number in a value block of its own, whatever its size: callers
// give the lasting small integers themselves.
inline ValueRef pooled_whole(long long v) {
    return make_pooled(std::in_place_index<kNumber>, Number::from_small(v, 0));
}

}  // namespace corvantis
