/*
 * Finds where each line of a file starts, on a worker thread that reads only as far as the lines
 * asked for, and reads ranges of lines back using what it found. Request raises the target and
 * starts the thread once; Run feeds pieces to LineStarts and publishes marks (a line number with
 * its byte offset) and the count of lines found, all under m_mutex, waking waiters through m_wake.
 * ReadLines opens its own reader, seeks to the nearest mark at or before the first line wanted and
 * scans from there.
 */
#include "app/line_index.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace app {

namespace {

// ReadLines reads in pieces this large.
constexpr std::size_t kReadPiece = std::size_t{64} << 10;

const char* FindByte(const char* from, const char* end, char byte)
{
    const void* found = std::memchr(from, byte, static_cast<std::size_t>(end - from));
    return found == nullptr ? end : static_cast<const char*>(found);
}

} // namespace

LineEndRule LineEndRuleOf(const engine::FindingList& findings)
{
    // An lf-line-ends finding makes LF alone end a line; otherwise CR ends a line, an LF right
    // after it belonging to that end.
    return findings.Count(engine::FindingCode::LfLineEnds) > 0 ? LineEndRule::LineFeed
                                                               : LineEndRule::CarriageReturn;
}

LineIndex::LineIndex(std::string path, LineEndRule rule, engine::Disk* disk, LineIndexSteps steps)
    : m_path(std::move(path)), m_rule(rule), m_disk(disk ? *disk : engine::SystemDisk()),
      m_steps(steps)
{
    m_marks.push_back({1, 0});
}

LineIndex::~LineIndex()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the lock so Run's wait sees it; Run returns at its next check, after at most
        // the read in progress.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void LineIndex::Request(std::uint64_t line)
{
    {
        const std::lock_guard lock(m_mutex);
        // The target only rises: a line at or below it returns without waking the worker.
        if (line <= m_target)
            return;
        m_target = line;
        // Started under the lock by the first request that raises the target, so only one worker
        // thread exists.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_all();
}

bool LineIndex::Knows(std::uint64_t line) const
{
    const std::lock_guard lock(m_mutex);
    return m_finished || line <= m_linesFound;
}

bool LineIndex::Finished() const
{
    const std::lock_guard lock(m_mutex);
    return m_finished;
}

std::optional<std::uint64_t> LineIndex::LineCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_lineCount;
}

engine::SystemError LineIndex::Failure() const
{
    const std::lock_guard lock(m_mutex);
    return m_failure;
}

std::uint64_t LineIndex::LinesFound() const
{
    const std::lock_guard lock(m_mutex);
    return m_linesFound;
}

std::size_t LineIndex::MarkCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_marks.size();
}

std::pair<std::uint64_t, std::uint64_t> LineIndex::NearestStart(std::uint64_t line) const
{
    const Mark mark = MarkAtOrBefore(line);
    return {mark.Line, mark.Offset};
}

std::uint64_t LineIndex::LinesReadable() const
{
    const std::lock_guard lock(m_mutex);
    return m_lineCount ? *m_lineCount : m_linesFound;
}

LineIndex::Mark LineIndex::MarkAtOrBefore(std::uint64_t line) const
{
    const std::lock_guard lock(m_mutex);
    const auto after = std::upper_bound(m_marks.begin(), m_marks.end(), line,
                                        [](std::uint64_t n, const Mark& m) { return n < m.Line; });
    return after == m_marks.begin() ? m_marks.front() : *(after - 1);
}

std::optional<std::uint64_t> LineIndex::MarkedStart(std::uint64_t line) const
{
    const Mark mark = MarkAtOrBefore(line);
    if (mark.Line != line)
        return std::nullopt;
    return mark.Offset;
}

// Where lines start, piece by piece: the line being read, where it started, and a mark every so
// many lines or bytes.
class LineIndex::LineStarts
{
  public:
    LineStarts(LineEndRule rule, const LineIndexSteps& steps)
        : m_lineEnd(rule == LineEndRule::CarriageReturn ? '\r' : '\n'),
          m_pairs(rule == LineEndRule::CarriageReturn), m_steps(steps)
    {}

    // The lines that end in the next `size` bytes of the file.
    void Piece(const char* data, std::size_t size)
    {
        const char* p = data;
        const char* const end = data + size;
        if (m_pendingEnd) {
            m_pendingEnd = false;
            if (*p == '\n')
                ++p;
            StartLine(m_pieceStart + static_cast<std::uint64_t>(p - data));
        }
        while (p < end) {
            const char* at = FindByte(p, end, m_lineEnd);
            if (at == end)
                break;
            p = at + 1;
            // A CR that is the piece's last byte cannot see its LF yet, so the next start waits
            // for the next piece or End.
            if (m_pairs) {
                if (p == end) {
                    m_pendingEnd = true; // the next line starts after an LF or not
                    break;
                }
                if (*p == '\n')
                    ++p;
            }
            StartLine(m_pieceStart + static_cast<std::uint64_t>(p - data));
        }
        m_pieceStart += size;
    }

    // The end of the file: a CR that ended the last piece ended a line.
    void End()
    {
        if (m_pendingEnd)
            StartLine(m_pieceStart);
    }

    // The lines whose end (and the next line's start) is known.
    std::uint64_t LinesFound() const { return m_line - 1; }
    // Every line, at the end: a last line without an end is a line when it holds a byte.
    std::uint64_t LineCount() const { return m_lineStart < m_pieceStart ? m_line : m_line - 1; }
    // The marks made since the last call.
    std::vector<Mark> TakeMarks() { return std::exchange(m_found, {}); }

  private:
    void StartLine(std::uint64_t offset)
    {
        ++m_line;
        m_lineStart = offset;
        // A mark is made when LinesPerMark lines or BytesPerMark bytes have passed since the last
        // one, so long lines still get marks.
        if (m_line - m_last.Line >= m_steps.LinesPerMark ||
            offset - m_last.Offset >= m_steps.BytesPerMark) {
            m_last = {m_line, offset};
            m_found.push_back(m_last);
        }
    }

    const char m_lineEnd;
    const bool m_pairs; // CR line ends, each perhaps followed by an LF
    const LineIndexSteps& m_steps;
    std::uint64_t m_pieceStart = 0; // the file offset of the next piece
    std::uint64_t m_line = 1;       // the line being read
    std::uint64_t m_lineStart = 0;
    bool m_pendingEnd = false;
    Mark m_last{1, 0};
    std::vector<Mark> m_found;
};

void LineIndex::Run()
{
    engine::SystemError error;
    // A disk that fails without saying why still fails: an input/output error stands for it.
    const auto stopWith = [this](engine::SystemError failure) {
        if (!failure)
            failure = {engine::SystemErrorKind::InputOutput, 0};
        {
            const std::lock_guard lock(m_mutex);
            m_failure = failure;
            m_finished = true;
        }
        m_wake.notify_all();
    };
    std::unique_ptr<engine::DiskReader> reader = m_disk.OpenForReading(m_path, error);
    if (!reader) {
        stopWith(error);
        return;
    }
    std::unique_ptr<char[]> buffer(new char[m_steps.PieceSize]);
    LineStarts starts(m_rule, m_steps);
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            // The worker sleeps until a request asks for more lines than it has found, or the
            // destructor stops it; each wake-up reads one piece.
            m_wake.wait(lock, [this] { return m_stop || m_linesFound < m_target; });
            if (m_stop)
                return;
        }
        const std::ptrdiff_t n = reader->Read(buffer.get(), m_steps.PieceSize, error);
        if (n < 0) {
            stopWith(error);
            return;
        }
        // A read of 0 is the end of the file: a trailing CR is closed and every line counted.
        if (n == 0)
            starts.End();
        else
            starts.Piece(buffer.get(), static_cast<std::size_t>(n));
        const std::vector<Mark> marks = starts.TakeMarks();
        {
            const std::lock_guard lock(m_mutex);
            m_marks.insert(m_marks.end(), marks.begin(), marks.end());
            // At the end the count includes a last line without an end; before it, only lines
            // whose end was seen.
            m_linesFound = n == 0 ? starts.LineCount() : starts.LinesFound();
            if (n == 0) {
                m_lineCount = m_linesFound;
                m_finished = true;
            }
        }
        m_wake.notify_all();
        if (n == 0)
            return;
    }
}

std::optional<std::vector<FileLine>> LineIndex::ReadLines(std::uint64_t first, std::uint64_t count,
                                                          std::size_t maxBytes,
                                                          engine::SystemError& error) const
{
    std::vector<FileLine> lines;
    first = std::max<std::uint64_t>(first, 1);
    if (count == 0)
        return lines;
    const std::uint64_t readable = LinesReadable();
    const std::uint64_t wanted = count - 1 > UINT64_MAX - first ? UINT64_MAX : first + count - 1;
    // Only lines the index already covers are read; asking beyond them returns fewer lines, not an
    // error.
    const std::uint64_t last = std::min(readable, wanted);
    if (last < first)
        return lines;

    std::unique_ptr<engine::DiskReader> reader = m_disk.OpenForReading(m_path, error);
    if (!reader)
        return std::nullopt;
    const Mark from = MarkAtOrBefore(first);
    if (from.Offset != 0 && !reader->Seek(from.Offset, error))
        return std::nullopt;

    std::unique_ptr<char[]> buffer(new char[kReadPiece]);
    const char lineEnd = m_rule == LineEndRule::CarriageReturn ? '\r' : '\n';
    const bool pairs = m_rule == LineEndRule::CarriageReturn;
    std::uint64_t line = from.Line;
    FileLine current{line, {}, false};
    bool lineHasBytes = false; // the line being read has a byte (for a last line without an end)
    // Set after each CR in CR mode, so one LF that follows, even at the start of the next piece,
    // is skipped as part of that end.
    bool skipLineFeed = false;
    const auto finishLine = [&] {
        if (line >= first)
            lines.push_back(std::move(current));
        ++line;
        current = FileLine{line, {}, false};
        lineHasBytes = false;
    };
    for (;;) {
        const std::ptrdiff_t n = reader->Read(buffer.get(), kReadPiece, error);
        if (n < 0)
            return std::nullopt;
        if (n == 0) {
            // At the end of the file a last line without an end is kept only if it holds a byte
            // and lies in range.
            if (lineHasBytes && line >= first && line <= last)
                lines.push_back(std::move(current));
            return lines;
        }
        const char* p = buffer.get();
        const char* const end = p + n;
        bool jumped = false;
        while (p < end && !jumped) {
            if (skipLineFeed) {
                skipLineFeed = false;
                if (*p == '\n') {
                    ++p;
                    continue;
                }
            }
            const char* at = FindByte(p, end, lineEnd);
            if (line >= first) {
                // current.Bytes never exceeds maxBytes, since each append is capped at room, so
                // the subtraction cannot wrap; bytes past the cap are dropped and Cut is set.
                const std::size_t room = maxBytes - current.Bytes.size();
                const auto size = static_cast<std::size_t>(at - p);
                current.Bytes.append(p, std::min(room, size));
                if (size > room)
                    current.Cut = true;
            }
            lineHasBytes = lineHasBytes || at != p;
            if (at == end) {
                // The line goes on in the next piece; a cut line is left at once when the
                // index holds the next line's start.
                if (current.Cut && line >= first) {
                    // A cut last line is returned without reading the rest of it.
                    if (line == last) {
                        lines.push_back(std::move(current));
                        return lines;
                    }
                    // With a mark on the next line, the rest of the cut line is skipped by
                    // seeking; without one, reading goes on through it.
                    if (const auto next = MarkedStart(line + 1)) {
                        if (!reader->Seek(*next, error))
                            return std::nullopt;
                        finishLine();
                        // The inner loop ends so the next read starts at the seek position, not at
                        // the buffer's remaining bytes.
                        jumped = true;
                    }
                }
                p = end;
                continue;
            }
            p = at + 1;
            skipLineFeed = pairs;
            const bool wasLast = line == last;
            finishLine();
            if (wasLast)
                return lines;
        }
    }
}

} // namespace app
