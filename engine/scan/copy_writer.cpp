#include "engine/scan/copy_writer.h"

#include "engine/scan/scan.h"

namespace engine {

namespace {

constexpr std::size_t kChunk = kScanPieceSize;

} // namespace

CopyWriter::CopyWriter(DiskWriter& file, std::uint64_t expected)
    : m_file(file), m_bufferSize(PieceBufferSize(expected + expected / 64 + kLineRoom, kChunk)),
      m_chunk(m_bufferSize - kLineRoom), m_writer([this](std::size_t index) { Write(index); })
{
    m_buffers[0] = NewPieceBuffer(m_bufferSize);
}

CopyWriter::~CopyWriter()
{
    SystemError ignored;
    Finish(ignored);
}

bool CopyWriter::HandOver(SystemError& error)
{
    if (m_bufferSize < kChunk) {
        // A small file's copy that outgrows its buffer: written as it stands.
        const std::size_t size = m_size;
        m_size = 0;
        if (!m_error && m_file.Write(m_buffers[0].get(), size, m_error))
            return true;
        error = m_error;
        m_reported = true;
        return false;
    }
    if (!m_writer.Started())
        m_buffers[1] = NewPieceBuffer(m_bufferSize);
    m_writer.Wait();
    if (m_error) {
        error = m_error;
        m_reported = true;
        m_size = 0;
        return false;
    }
    m_pendingSize = m_size;
    m_writer.Hand(m_current);
    m_current ^= 1;
    m_size = 0;
    return true;
}

bool CopyWriter::Finish(SystemError& error)
{
    m_writer.Wait();
    if (m_error) {
        // Nothing is written after a failed write; a failure already reported is not reported
        // twice.
        m_size = 0;
        error = m_error;
        return m_reported;
    }
    const std::size_t size = m_size;
    m_size = 0;
    if (size > 0 && !m_file.Write(m_buffers[m_current].get(), size, m_error)) {
        error = m_error;
        return false;
    }
    return true;
}

void CopyWriter::Write(std::size_t index)
{
    SystemError error;
    const bool written = m_file.Write(m_buffers[index].get(), m_pendingSize, error);
    // The disk starts on what is written while the scan goes on, so that the sync of a kept
    // copy at the end waits for the last pieces only.
    if (written)
        m_file.StartWriteback();
    else if (!m_error)
        m_error = error;
}

} // namespace engine
