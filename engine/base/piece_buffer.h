#pragma once

// Buffers for the pieces of a file that the scan reads and writes.

#include <cstddef>
#include <cstdint>

namespace engine {

// A buffer of bytes, not initialised, freed when the object goes.
class PieceBuffer
{
  public:
    PieceBuffer() = default;
    PieceBuffer(PieceBuffer&& other) noexcept;
    PieceBuffer& operator=(PieceBuffer&& other) noexcept;
    PieceBuffer(const PieceBuffer&) = delete;
    PieceBuffer& operator=(const PieceBuffer&) = delete;
    ~PieceBuffer();

    char* get() const { return m_data; }

  private:
    friend PieceBuffer NewPieceBuffer(std::size_t size);
    void Release() noexcept;

    char* m_data = nullptr;
    std::size_t m_mapped = 0; // the bytes mapped for it, 0 when it came from the heap
};

// A buffer of `size` bytes. Where the system has transparent huge pages, a buffer of 1 MB or
// more is mapped on its own in whole 2 MB pages: a fresh buffer of a piece's size then costs one
// page fault instead of 512, and its memory goes back to the system when it is freed. Throws
// std::bad_alloc when there is no memory.
// A freed buffer of one huge page is kept for the next (at most four are kept, for the whole
// process), so that a scan after another does not wait for fresh pages.
PieceBuffer NewPieceBuffer(std::size_t size);

// Gives the kept buffers back to the system: for a scan about to need much memory of another
// kind, to which they would add.
void ReleaseKeptPieceBuffers();

// The buffers kept for reuse now.
std::size_t KeptPieceBuffers();

// The size of a buffer for `expected` bytes, at most `largest`: whole pages, with room to see the
// end of the file.
std::size_t PieceBufferSize(std::uint64_t expected, std::size_t largest);

} // namespace engine
