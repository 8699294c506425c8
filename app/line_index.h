#pragma once

// The lines of a file as the scan reads them, found without loading the file: a sparse index of
// where lines start, built on a thread of its own only as far as it is asked, and the first
// bytes of a few lines read from the nearest place the index knows. Memory stays bounded by the
// index's steps, whatever the file's size; no widgets here.

#include "engine/io/disk.h"
#include "engine/record/findings.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace app {

// Where lines end. `CarriageReturn`: at CR or CR LF, an LF alone staying inside its line (the
// scan's rule for every file with a CR). `LineFeed`: at LF (a file without any CR and with at
// least one LF, which the scan reads with LF line ends unless asked for strict line ends).
// Either way a last line without an end is still a line, an overlong line is one line, and NUL
// and every other byte are ordinary characters.
enum class LineEndRule
{
    CarriageReturn,
    LineFeed,
};

// The rule the scan used for the file whose findings these are: LF when it read the file with
// LF line ends (it then says so with an lf-line-ends finding).
LineEndRule LineEndRuleOf(const engine::FindingList& findings);

// How sparse the index is: a line start is kept for the first line, then whenever
// `LinesPerMark` lines or `BytesPerMark` bytes have gone by since the last one kept. Finding any
// line then reads fewer than `BytesPerMark` bytes from the nearest start kept, and the index
// holds at most (lines / LinesPerMark + bytes / BytesPerMark + 1) starts of 16 bytes.
struct LineIndexSteps
{
    std::uint64_t LinesPerMark = 4096;
    std::uint64_t BytesPerMark = std::uint64_t{256} << 10;
    std::size_t PieceSize = std::size_t{1} << 20; // the index reads the file in pieces this large
};

// One line as read for display.
struct FileLine
{
    std::uint64_t Number = 0; // 1 for the first line
    std::string Bytes;        // its first bytes (at most the number asked), without its end
    bool Cut = false;         // the line goes on beyond `Bytes`

    bool operator==(const FileLine&) const = default;
};

class LineIndex
{
  public:
    // Nothing is read before the first Request. `disk` (the system's when null) must outlive
    // the index.
    LineIndex(std::string path, LineEndRule rule, engine::Disk* disk = nullptr,
              LineIndexSteps steps = {});
    // Stops the index's thread (it stops within one piece of reading).
    ~LineIndex();
    LineIndex(const LineIndex&) = delete;
    LineIndex& operator=(const LineIndex&) = delete;

    // Asks the index to find the lines up to `line` (and the start of the next). The index's
    // thread starts with the first request, goes on in the background until it has found them
    // or reached the file's end, then waits for a further request.
    void Request(std::uint64_t line);

    // Whether ReadLines can read every line up to `line` now: the index found its end, reached
    // the file's end or failed.
    bool Knows(std::uint64_t line) const;

    // The index reached the file's end, or failed.
    bool Finished() const;
    // The number of lines of the file, once the index reached its end.
    std::optional<std::uint64_t> LineCount() const;
    // Why the index stopped before the file's end, as the system answered; none when it did not.
    engine::SystemError Failure() const;
    // Lines whose end the index has found so far.
    std::uint64_t LinesFound() const;
    // Line starts held (for memory measures).
    std::size_t MarkCount() const;
    // The nearest line start the index holds at or before `line`: {line, its offset}.
    std::pair<std::uint64_t, std::uint64_t> NearestStart(std::uint64_t line) const;

    // Reads lines `first` to `first + count - 1` of those the index knows (fewer at the file's
    // end or the index's), each cut to its first `maxBytes` bytes. Lines past the ones known
    // are left out. On a read failure, nothing and `error` says why.
    std::optional<std::vector<FileLine>> ReadLines(std::uint64_t first, std::uint64_t count,
                                                   std::size_t maxBytes,
                                                   engine::SystemError& error) const;

  private:
    struct Mark
    {
        std::uint64_t Line = 0;
        std::uint64_t Offset = 0;
    };

    class LineStarts; // where lines start, piece by piece

    void Run();
    // The last mark at or before `line`.
    Mark MarkAtOrBefore(std::uint64_t line) const;
    // The offset where `line` starts when a mark holds it.
    std::optional<std::uint64_t> MarkedStart(std::uint64_t line) const;
    // The lines ReadLines may read: those found, or all at the file's end.
    std::uint64_t LinesReadable() const;

    const std::string m_path;
    const LineEndRule m_rule;
    engine::Disk& m_disk;
    const LineIndexSteps m_steps;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Mark> m_marks;      // rising by line and offset; the first is line 1 at 0
    std::uint64_t m_linesFound = 0; // lines whose end (and the next line's start) is known
    std::uint64_t m_target = 0;     // lines asked for
    std::optional<std::uint64_t> m_lineCount;
    engine::SystemError m_failure;
    bool m_finished = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace app
