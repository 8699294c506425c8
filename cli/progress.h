#pragma once

// A one-line progress report on stderr while a batch or a large file is analysed. The line is
// redrawn in place ("\r") and wiped before other output reaches the same terminal.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>

namespace cli {

// Safe to call from several threads. When not enabled it writes nothing at all.
class ProgressLine
{
  public:
    // `files`: how many files the run checks, as far as known (FileFound adds to it). Nothing is
    // drawn before `delay` has passed since construction, so that a quick run shows no progress;
    // then the line is drawn at most once every `every` (wiping is never put off).
    ProgressLine(std::ostream& err, bool enabled, std::size_t files,
                 std::chrono::milliseconds delay = std::chrono::milliseconds(200),
                 std::chrono::milliseconds every = std::chrono::milliseconds(100));
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Bytes read of a file being scanned.
    void FileRead(const std::string& path, std::uint64_t done, std::uint64_t total);
    // One more file to check has been found.
    void FileFound();
    // One more file is done, `bytes` of it read; with bytes read, the line shows MB/s.
    void FileDone(std::uint64_t bytes = 0);
    // Wipes the line, runs `write` (which may write to the same terminal), and lets the line be
    // drawn again at the next report.
    void Interrupt(const std::function<void()>& write);
    // Wipes the line for good.
    void End();

  private:
    void Draw();
    void Wipe();

    std::ostream& m_err;
    bool m_enabled;
    bool m_ended = false;
    std::size_t m_files;
    std::size_t m_done = 0;
    std::uint64_t m_bytes = 0;
    std::string m_current; // the large file being read, with its share read
    std::size_t m_shownWidth = 0;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw{};
    std::chrono::milliseconds m_delay;
    std::chrono::milliseconds m_every;
    std::mutex m_mutex;
};

} // namespace cli
