#include "front/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "front/ast.h"

namespace corvantis {
namespace {

// Blocks of every size, through many chunks and one bigger than any chunk:
// each aligned, and none overlapping another (each is filled with its own byte
// and checked after all are made).
TEST(NodeArena, BlocksAreAlignedAndDistinct) {
    NodeArena arena;
    struct Block {
        unsigned char* data;
        size_t size;
    };
    std::vector<Block> blocks;
    for (size_t i = 0; i < 200000; ++i) {
        size_t size = 1 + (i * 37) % 300;
        if (i == 150000) size = size_t{20} << 20;
        auto* data = static_cast<unsigned char*>(arena.allocate(size));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(data) % alignof(std::max_align_t), 0u) << i;
        std::memset(data, static_cast<int>(i % 251), size);
        blocks.push_back({data, size});
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        const auto fill = static_cast<unsigned char>(i % 251);
        ASSERT_TRUE(b.data[0] == fill && b.data[b.size - 1] == fill) << i;
    }
}

// Objects made through the allocator keep the arena alive after its owner lets
// go, on whatever thread they are finally released.
TEST(NodeArena, ObjectsKeepTheirArenaAlive) {
    auto arena = std::make_shared<NodeArena>();
    auto text = std::allocate_shared<std::string>(ArenaAllocator<std::string>(arena),
                                                  std::string(100, 'x'));
    std::weak_ptr<NodeArena> watch = arena;
    arena.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(*text, std::string(100, 'x'));
    std::thread([moved = std::move(text)]() mutable { moved.reset(); }).join();
    EXPECT_TRUE(watch.expired());
}

// A parsed tree outlives everything of its parse and frees cleanly, also
// when a subtree is kept after the rest is gone.
TEST(NodeArena, ParsedTreeOutlivesItsParse) {
    ExprPtr kept;
    {
        ParseResult result = parse(std::string_view("x = 1 + 2 * y\nf(a, b)\n"), 0);
        ASSERT_TRUE(result.errors.empty());
        ASSERT_EQ(result.program.items.size(), 2u);
        const auto& stmt = std::get<StmtPtr>(result.program.items[0]);
        kept = std::get<Assign>(stmt->node).value;
    }
    const auto& sum = std::get<Binary>(kept->node);
    EXPECT_EQ(sum.op, "+");
    EXPECT_EQ(std::get<Binary>(sum.right->node).op, "*");
    EXPECT_EQ(std::get<Name>(std::get<Binary>(sum.right->node).right->node).name, "y");
}

}  // namespace
}  // namespace corvantis
