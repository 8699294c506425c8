#pragma once

// The mended copy's output: lines gather in a buffer, and a full buffer is written by a helper
// thread while the scan fills the other one, so that the kernel's copying of the data overlaps
// the reading of the next lines. The copy of a small file has one buffer sized to it, written as
// it fills, and never starts the thread. A failed write is reported at the next hand-over or at
// the end; nothing is written after it.

#include "engine/base/hand_off.h"
#include "engine/base/piece_buffer.h"
#include "engine/base/system_error.h"
#include "engine/io/disk.h"
#include "engine/scan/scan.h"

#include <cstddef>
#include <cstdint>

namespace engine {

class CopyWriter
{
  public:
    // Room for one line beyond a full chunk: 72 + 1 + 11 + 2 bytes.
    static constexpr std::size_t kLineRoom = 128;

    // `expected`: about how many bytes the copy will have. A buffer is at most a piece, its
    // line's room included: one huge page, where a byte beyond would cost a second one.
    explicit CopyWriter(DiskWriter& file, std::uint64_t expected = kScanPieceSize);
    CopyWriter(const CopyWriter&) = delete;
    CopyWriter& operator=(const CopyWriter&) = delete;
    ~CopyWriter();

    // Where the next line goes, and how far the lines now reach.
    char* Tail() { return m_buffers[m_current].get() + m_size; }
    void Advance(char* tail)
    {
        m_size = static_cast<std::size_t>(tail - m_buffers[m_current].get());
    }
    bool Full() const { return m_size >= m_chunk; }

    // Hands the filled buffer to the writing thread and goes on with the other one. False (with
    // `error`) when a write has failed.
    bool HandOver(SystemError& error);

    // Writes what is left and waits for the thread. False (with `error`) when a write failed.
    bool Finish(SystemError& error);

  private:
    void Write(std::size_t index);

    DiskWriter& m_file;
    std::size_t m_bufferSize;
    std::size_t m_chunk; // the bytes a buffer holds before it is handed over
    PieceBuffer m_buffers[2];
    std::size_t m_current = 0;
    std::size_t m_size = 0;
    std::size_t m_pendingSize = 0; // of the buffer handed to the thread
    SystemError m_error;           // the first failed write
    bool m_reported = false;
    HandOff m_writer; // last: its thread ends before the buffers go
};

} // namespace engine
