// Buffers of every size the scan asks for hold their bytes over their whole length and move
// without losing them.

#include "engine/piece_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace engine {
namespace {

TEST(PieceBufferTest, EverySizeHoldsItsBytesAndMoves)
{
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096},
                                   std::size_t{1} << 20, (std::size_t{2} << 20) + 128,
                                   std::size_t{5} << 20}) {
        SCOPED_TRACE(size);
        PieceBuffer buffer = NewPieceBuffer(size);
        ASSERT_NE(buffer.get(), nullptr);
        for (std::size_t i = 0; i < size; ++i)
            buffer.get()[i] = static_cast<char>(i * 7);
        PieceBuffer moved = std::move(buffer);
        EXPECT_EQ(buffer.get(), nullptr);
        PieceBuffer other = NewPieceBuffer(16);
        other = std::move(moved);
        bool same = true;
        for (std::size_t i = 0; i < size; ++i)
            same = same && other.get()[i] == static_cast<char>(i * 7);
        EXPECT_TRUE(same);
    }
}

} // namespace
} // namespace engine
