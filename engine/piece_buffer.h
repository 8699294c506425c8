#pragma once

// Buffers for the pieces of a file that the scan reads and writes.

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace engine {

struct FreeBuffer
{
    void operator()(char* buffer) const { std::free(buffer); }
};
using PieceBuffer = std::unique_ptr<char[], FreeBuffer>;

// A buffer of `size` bytes, not initialised. Where the system has transparent huge pages, each
// whole 2 MB of it is asked for as one: a fresh buffer of a piece's size then costs one page
// fault instead of 512. Throws std::bad_alloc when there is no memory.
PieceBuffer NewPieceBuffer(std::size_t size);

} // namespace engine
