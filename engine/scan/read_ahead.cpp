#include "engine/scan/read_ahead.h"

#include "engine/scan/scan.h"

#include <algorithm>

namespace engine {

namespace {

// Reading is several times faster than scanning: each piece, twice the one before, is read
// while the scan works on the one before.
constexpr std::size_t kChunk = kScanPieceSize;
constexpr std::size_t kFirstPiece = kScanFirstPiece;

} // namespace

// The second buffer is made only for a file larger than one piece: a small file costs one, sized
// to the file, read in one call.
ReadAhead::ReadAhead(DiskReader& file, std::uint64_t size)
    : m_file(file), m_firstSize(PieceBufferSize(size, kChunk)), m_large(size > kChunk),
      m_reader([this](std::size_t index) { Read(index); })
{
    m_buffers[0] = NewPieceBuffer(m_firstSize);
}

std::ptrdiff_t ReadAhead::Next(const char*& data, SystemError& error)
{
    if (!m_reader.Started()) {
        // A file that grew beyond its size is read on in the same buffer (it is not analysed:
        // the scan finds it changed).
        const std::size_t wanted = m_large ? kFirstPiece : m_firstSize;
        const std::ptrdiff_t n = m_file.Read(m_buffers[0].get(), wanted, error);
        data = m_buffers[0].get();
        if (m_firstSize == kChunk && n == static_cast<std::ptrdiff_t>(wanted)) {
            // A large file: from now on the next piece is read while this one is scanned.
            m_current = 0;
            m_buffers[1] = NewPieceBuffer(kChunk);
            m_nextSize = std::min(2 * wanted, kChunk);
            m_target = 1;
            m_reader.Hand(m_target);
        }
        return n;
    }
    m_reader.Wait();
    const std::ptrdiff_t n = m_result;
    if (n < 0) {
        error = m_error;
        return n;
    }
    m_current = m_target;
    data = m_buffers[m_current].get();
    if (n > 0) {
        m_nextSize = std::min(2 * m_nextSize, kChunk);
        m_target = m_current ^ 1;
        m_reader.Hand(m_target);
    }
    return n;
}

void ReadAhead::Read(std::size_t index)
{
    SystemError error;
    m_result = m_file.Read(m_buffers[index].get(), m_nextSize, error);
    m_error = error;
}

} // namespace engine
