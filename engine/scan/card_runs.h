#pragma once

// Cards written each at a place of its own (lines put back in order): cards whose places follow
// each other gather in a run that is written at once, so that lines which stand in order go out
// in large writes, not one write a line. A run is at most `kRunBytes`.

#include "engine/base/system_error.h"
#include "engine/io/disk.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

class CardRuns
{
  public:
    static constexpr std::size_t kRunBytes = std::size_t{1} << 20;

    // A failed write is told in `error`.
    CardRuns(DiskWriter& out, SystemError& error) : m_out(out), m_error(error)
    {
        m_run.reserve(kRunBytes);
    }

    // The card `data` of `size` bytes at byte `offset` of the file. False when a write failed.
    bool Put(std::uint64_t offset, const char* data, std::size_t size)
    {
        if (offset != m_runStart + m_run.size() || m_run.size() + size > kRunBytes) {
            if (!Flush())
                return false;
            m_runStart = offset;
        }
        m_run.append(data, size);
        return true;
    }

    // Writes the run gathered so far. False when the write failed.
    bool Flush()
    {
        if (m_run.empty())
            return true;
        const bool written = m_out.WriteAt(m_runStart, m_run.data(), m_run.size(), m_error);
        m_run.clear();
        return written;
    }

  private:
    DiskWriter& m_out;
    SystemError& m_error;
    std::uint64_t m_runStart = 0;
    std::string m_run;
};

} // namespace engine
