/*
 * Searches a file's lines for a text on a thread started by the constructor, reading the file in
 * pieces from the disk without loading it whole. Run makes up to two passes: one from the given
 * line start to the file's end, then one from the top back to the starting line. Each pass
 * rebuilds one line at a time, trimmed to the shown bytes, and hands it to Match. Hit, failure and
 * done are shared with callers under the mutex, while the atomic stop flag is polled once per
 * piece.
 */
#include "app/line_search.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace app {

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

// Only ASCII letters are folded, so bytes above 127 must match exactly.
char Folded(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

LineSearch::LineSearch(std::string path, LineEndRule rule, std::string text, SearchFrom from,
                       std::size_t maxBytes, engine::Disk* disk)
    : m_path(std::move(path)), m_rule(rule), m_text(std::move(text)), m_from(from),
      m_maxBytes(maxBytes), m_disk(disk ? *disk : engine::SystemDisk())
{
    m_thread = std::thread([this] { Run(); });
}

LineSearch::~LineSearch()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool LineSearch::Done() const
{
    const std::lock_guard lock(m_mutex);
    return m_done;
}

std::optional<SearchHit> LineSearch::Hit() const
{
    const std::lock_guard lock(m_mutex);
    return m_hit;
}

engine::SystemError LineSearch::Failure() const
{
    const std::lock_guard lock(m_mutex);
    return m_failure;
}

// Returns a 1-based column; for text "ab" in "xAb" from column 1, offset 0 fails, offset 1
// matches, giving 2.
std::optional<std::uint32_t> LineSearch::Match(const std::string& bytes,
                                               std::uint32_t fromColumn) const
{
    if (m_text.size() > bytes.size())
        return std::nullopt;
    // Column 0 and column 1 both start at the first byte.
    const std::size_t first = fromColumn == 0 ? 0 : fromColumn - 1;
    for (std::size_t at = first; at + m_text.size() <= bytes.size(); ++at) {
        std::size_t i = 0;
        while (i < m_text.size() && Folded(bytes[at + i]) == Folded(m_text[i]))
            ++i;
        if (i == m_text.size())
            return static_cast<std::uint32_t>(at + 1);
    }
    return std::nullopt;
}

void LineSearch::Run()
{
    bool ended = m_text.empty();
    if (!ended) {
        // From the place to the file's end, then round from the first line to the place.
        ended =
            Pass(m_from.StartOffset, m_from.StartLine, std::numeric_limits<std::uint64_t>::max());
        // The second pass ends with line m_from.Line, so that line is searched whole, including
        // the part before the column.
        if (!ended && !m_stop)
            Pass(0, 1, m_from.Line);
    }
    const std::lock_guard lock(m_mutex);
    m_done = true;
}

bool LineSearch::Pass(std::uint64_t offset, std::uint64_t line, std::uint64_t lastLine)
{
    // A second pass is recognised by its finite last line.
    const bool wrapped = lastLine != std::numeric_limits<std::uint64_t>::max();
    engine::SystemError error;
    const auto fail = [&] {
        const std::lock_guard lock(m_mutex);
        // An empty error is replaced by a generic input/output error so that a failure is never
        // reported as empty.
        m_failure = error ? error : engine::SystemError{engine::SystemErrorKind::InputOutput, 0};
        return true;
    };
    std::unique_ptr<engine::DiskReader> reader = m_disk.OpenForReading(m_path, error);
    if (!reader)
        return fail();
    if (offset != 0 && !reader->Seek(offset, error))
        return fail();
    const char lineEnd = m_rule == LineEndRule::CarriageReturn ? '\r' : '\n';
    const bool pairs = m_rule == LineEndRule::CarriageReturn;
    std::unique_ptr<char[]> buffer(new char[kPiece]);
    std::string bytes;
    bool hasBytes = false;
    bool skipLineFeed = false;
    // One line read: a match in it ends the search.
    const auto finishLine = [&]() -> bool {
        std::optional<std::uint32_t> column;
        // In the first pass, lines from StartLine up to the starting line are only counted, not
        // matched.
        if (wrapped || line > m_from.Line)
            column = Match(bytes, 1);
        else if (line == m_from.Line)
            column = Match(bytes, m_from.Column + 1);
        if (column) {
            const std::lock_guard lock(m_mutex);
            m_hit = SearchHit{line, *column};
            return true;
        }
        ++line;
        bytes.clear();
        hasBytes = false;
        return false;
    };
    while (!m_stop) {
        const std::ptrdiff_t n = reader->Read(buffer.get(), kPiece, error);
        if (n < 0)
            return fail();
        if (n == 0)
            return hasBytes && line <= lastLine && finishLine();
        const char* p = buffer.get();
        const char* const end = p + n;
        while (p < end) {
            // The flag outlives the piece, so a CR ending one piece and an LF opening the next
            // form one line end.
            if (skipLineFeed) {
                skipLineFeed = false;
                if (*p == '\n') {
                    ++p;
                    continue;
                }
            }
            const void* found = std::memchr(p, lineEnd, static_cast<std::size_t>(end - p));
            const char* at = found == nullptr ? end : static_cast<const char*>(found);
            const auto size = static_cast<std::size_t>(at - p);
            // Bytes past m_maxBytes are dropped, so a match is found only in the shown part of a
            // line.
            if (bytes.size() < m_maxBytes)
                bytes.append(p, std::min(size, m_maxBytes - bytes.size()));
            hasBytes = hasBytes || size != 0;
            if (at == end)
                break;
            p = at + 1;
            skipLineFeed = pairs;
            if (finishLine())
                return true;
            // The line counter has already moved on, so this stops right after lastLine has been
            // searched.
            if (line > lastLine)
                return false;
        }
    }
    return false;
}

} // namespace app
