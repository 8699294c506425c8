#include "cli/progress.h"

#include "report/output.h"

#include <algorithm>
#include <ostream>

namespace cli {

namespace {

// A line that wraps on the terminal can't be redrawn in place: long paths show their end only.
constexpr std::size_t kPathWidth = 40;

} // namespace

ProgressLine::ProgressLine(std::ostream& err, bool enabled, std::size_t files,
                           std::chrono::milliseconds delay, std::chrono::milliseconds every)
    : m_err(err), m_enabled(enabled), m_files(files), m_start(std::chrono::steady_clock::now()),
      m_delay(delay), m_every(every)
{}

ProgressLine::~ProgressLine()
{
    End();
}

void ProgressLine::FileRead(const std::string& path, std::uint64_t done, std::uint64_t total)
{
    if (!m_enabled)
        return;
    std::lock_guard lock(m_mutex);
    if (total == 0 || done >= total) {
        m_current.clear();
        return;
    }
    // A whole number of percent, without the C locale.
    const std::string visible = report::VisibleText(path);
    const std::string shown = visible.size() <= kPathWidth
                                  ? visible
                                  : "..." + visible.substr(visible.size() - kPathWidth);
    m_current = shown + " " + std::to_string(done * 100 / total) + "%";
    Draw();
}

void ProgressLine::FileFound()
{
    if (!m_enabled)
        return;
    std::lock_guard lock(m_mutex);
    ++m_files;
}

void ProgressLine::FileDone(std::uint64_t bytes)
{
    if (!m_enabled)
        return;
    std::lock_guard lock(m_mutex);
    ++m_done;
    m_bytes += bytes;
    Draw();
}

void ProgressLine::Interrupt(const std::function<void()>& write)
{
    std::lock_guard lock(m_mutex);
    Wipe();
    write();
}

void ProgressLine::End()
{
    std::lock_guard lock(m_mutex);
    Wipe();
    m_ended = true;
}

void ProgressLine::Draw()
{
    if (m_ended)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_start < m_delay)
        return;
    if (m_lastDraw != std::chrono::steady_clock::time_point{} && now - m_lastDraw < m_every)
        return;
    m_lastDraw = now;
    std::string line = "brevantix-check: ";
    if (m_files > 1) {
        line += std::to_string(m_done) + "/" + std::to_string(m_files) + " files";
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - m_start).count();
        if (m_bytes > 0 && elapsed > 0) {
            // Tenths of a MB/s in whole numbers: no C locale in the way.
            const auto tenths = m_bytes / 100 / static_cast<std::uint64_t>(elapsed);
            line +=
                ", " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB/s";
        }
    }
    if (!m_current.empty())
        line += (m_files > 1 ? ", " : "") + m_current;
    else if (m_files <= 1)
        return; // one file, and no large one being read: nothing to tell
    const std::size_t width = line.size();
    if (width < m_shownWidth)
        line.append(m_shownWidth - width, ' ');
    m_err << '\r' << line << std::flush;
    m_shownWidth = std::max(width, m_shownWidth);
}

void ProgressLine::Wipe()
{
    if (!m_enabled || m_shownWidth == 0)
        return;
    m_err << '\r' << std::string(m_shownWidth, ' ') << '\r' << std::flush;
    m_shownWidth = 0;
}

} // namespace cli
