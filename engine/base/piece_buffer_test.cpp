// Buffers of every size the scan asks for hold their bytes over their whole length and move
// without losing them; freed piece buffers are kept for the next, a bounded number.

#include "engine/base/piece_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace engine {
namespace {

TEST(PieceBufferTest, EverySizeHoldsItsBytesAndMoves)
{
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{1} << 20,
          (std::size_t{2} << 20) + 128, std::size_t{5} << 20}) {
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

TEST(PieceBufferTest, FreedHugePagesKeptForTheNextFourAtMost)
{
#if !defined(__linux__)
    GTEST_SKIP() << "buffers are kept only where they are mapped in huge pages";
#else
    constexpr std::size_t kPage = std::size_t{2} << 20;
    // Six in use: whatever earlier tests left is taken first.
    std::vector<PieceBuffer> inUse;
    for (int i = 0; i < 6; ++i)
        inUse.push_back(NewPieceBuffer(kPage));
    ASSERT_EQ(KeptPieceBuffers(), 0u);
    std::vector<char*> freed;
    for (auto& buffer : inUse)
        freed.push_back(buffer.get());
    inUse.clear();
    EXPECT_EQ(KeptPieceBuffers(), 4u);

    // A larger buffer is mapped anew; one of a page or less than a page takes a kept one.
    const PieceBuffer large = NewPieceBuffer(2 * kPage);
    EXPECT_EQ(KeptPieceBuffers(), 4u);
    const PieceBuffer whole = NewPieceBuffer(kPage);
    const PieceBuffer part = NewPieceBuffer(kPage * 3 / 4);
    EXPECT_EQ(KeptPieceBuffers(), 2u);
    for (const char* data : {whole.get(), part.get()})
        EXPECT_NE(std::find(freed.begin(), freed.end(), data), freed.end());

    ReleaseKeptPieceBuffers();
    EXPECT_EQ(KeptPieceBuffers(), 0u);
#endif
}

} // namespace
} // namespace engine
