#pragma once

// The input of a scan, read one piece ahead: while the scan works on one piece, a helper thread
// reads the next into the other buffer. A file of one piece or less is read in one call into one
// buffer sized to it, and no thread is started.

#include "engine/base/hand_off.h"
#include "engine/base/piece_buffer.h"
#include "engine/base/system_error.h"
#include "engine/io/disk.h"

#include <cstddef>
#include <cstdint>

namespace engine {

class ReadAhead
{
  public:
    // `size`: the file's size as found before the reading.
    ReadAhead(DiskReader& file, std::uint64_t size);
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next piece of the file, valid until the next call: its size, 0 at the end, -1 on a
    // failure (with `error`).
    std::ptrdiff_t Next(const char*& data, SystemError& error);

  private:
    void Read(std::size_t index);

    DiskReader& m_file;
    std::size_t m_firstSize;
    bool m_large;               // larger than a piece: the reading starts small
    std::size_t m_nextSize = 0; // of the next piece read ahead
    PieceBuffer m_buffers[2];
    std::size_t m_current = 0;
    std::size_t m_target = 0; // the buffer being read into
    // The last read ahead: written by the helper thread, read after `Wait`.
    std::ptrdiff_t m_result = 0;
    SystemError m_error;
    HandOff m_reader; // last: its thread ends before the buffers go
};

} // namespace engine
