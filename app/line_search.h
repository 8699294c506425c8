#pragma once

// A search of a file's lines for a text, on a thread of its own: from a place in the file to its
// end, then round from its first line back to that place. Each line is searched in the bytes the
// file's view shows of it (its first `maxBytes`), letters compared without regard to case; a
// match never spans a line end. Memory stays that of one line and one piece of reading.

#include "app/line_index.h"
#include "engine/io/disk.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace app {

struct SearchHit
{
    std::uint64_t Line = 0;   // 1 for the first line
    std::uint32_t Column = 0; // where the match starts, 1 for the first byte

    bool operator==(const SearchHit&) const = default;
};

// Where the search starts: after column `Column` of line `Line` (column 0: the whole line
// first). `Start` is a line start at or before `Line` ({1, 0} at worst), as the index holds it.
struct SearchFrom
{
    std::uint64_t Line = 1;
    std::uint32_t Column = 0;
    std::uint64_t StartLine = 1;
    std::uint64_t StartOffset = 0;
};

class LineSearch
{
  public:
    // Starts the search at once; an empty `text` finds nothing. `disk` (the system's when null)
    // must outlive the search.
    LineSearch(std::string path, LineEndRule rule, std::string text, SearchFrom from,
               std::size_t maxBytes, engine::Disk* disk = nullptr);
    // Stops the thread within one piece of reading.
    ~LineSearch();
    LineSearch(const LineSearch&) = delete;
    LineSearch& operator=(const LineSearch&) = delete;

    bool Done() const;
    // The first match after the place searched from, going round; none when the text is nowhere
    // (or the file could not be read: Failure says why).
    std::optional<SearchHit> Hit() const;
    engine::SystemError Failure() const;

  private:
    void Run();
    // Searches from `offset` (the start of line `line`) up to line `lastLine`; true when it
    // found a match or failed.
    bool Pass(std::uint64_t offset, std::uint64_t line, std::uint64_t lastLine);
    // The first match in one line's shown bytes at or after `fromColumn`.
    std::optional<std::uint32_t> Match(const std::string& bytes, std::uint32_t fromColumn) const;

    const std::string m_path;
    const LineEndRule m_rule;
    const std::string m_text;
    const SearchFrom m_from;
    const std::size_t m_maxBytes;
    engine::Disk& m_disk;

    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    bool m_done = false;
    std::optional<SearchHit> m_hit;
    engine::SystemError m_failure;
    std::thread m_thread;
};

} // namespace app
