#include "engine/scan/repaired_copy.h"

#include "engine/io/temporary_files.h"
#include "engine/scan/card_runs.h"
#include "engine/scan/copy_writer.h"
#include "engine/scan/scanner.h"

#include <cstring>
#include <memory>

namespace engine {

namespace {

// The card's columns (kCardColumns, kLetterOffset, kSequenceOffset) come with the scanner.

// The lines of the repaired file go to a mending scan of their own, as a file's bytes go: line
// after line with CR LF. Its record, tally and findings describe the repaired lines and are not
// kept; its copy is the repaired copy.
class Mender final : public RepairedLineSink
{
  public:
    Mender(DiskWriter& out, const std::string& paramDelimiter, const std::string& recordDelimiter)
        : m_writer(out), m_scanner(m_state, m_result, &m_writer, m_findings)
    {
        m_state.ParamDelimiter = paramDelimiter;
        m_state.RecordDelimiter = recordDelimiter;
        m_scanner.EndLinesAtLineFeed(false);
    }

    bool Line(std::string_view line) override
    {
        return m_scanner.Feed(line.data(), line.size()) && m_scanner.Feed("\r\n", 2);
    }
    bool Bytes(const char* data, std::size_t size) { return m_scanner.Feed(data, size); }

    // Ends the mending and writes what is left of the copy.
    bool Finish(SystemError& error)
    {
        if (!m_scanner.Finish())
            return false; // the scan of the repaired lines stopped: nothing is repaired
        return m_writer.Finish(error);
    }

  private:
    AnalysisState m_state;
    AnalysisResult m_result;
    FindingList m_findings{1};
    CopyWriter m_writer;
    Scanner m_scanner;
};

// Where each card of the repaired file goes when lines change places: the sections one after
// another in the order S, G, D, P, T, each in file order or, when sorted, in the order of the
// sequence numbers (1 to n, as the plan confirmed). Every card is 80 columns and CR LF; cards
// whose places follow each other are written together.
class CardPlacer final : public RepairedLineSink
{
  public:
    static constexpr std::uint64_t kCardBytes = kCardColumns + 2;

    // A failed write is told in `error`.
    CardPlacer(const RepairPlan& plan, DiskWriter& out, SystemError& error)
        : m_plan(plan), m_runs(out, error)
    {
        std::uint64_t base = 0;
        for (std::size_t s = 0; s < 5; ++s) {
            m_base[s] = base;
            base += plan.Lines[s] * kCardBytes;
        }
    }

    bool Line(std::string_view line) override
    {
        const std::size_t section = line.size() > kLetterOffset
                                        ? card::SectionIndex(line[kLetterOffset])
                                        : std::string_view::npos;
        if (section == std::string_view::npos)
            return true; // left out of the copy, as by any scan
        char card[kCardBytes];
        std::memset(card, ' ', kCardColumns);
        std::memcpy(card, line.data(), std::min(line.size(), kCardColumns));
        card[kCardColumns] = '\r';
        card[kCardColumns + 1] = '\n';
        std::uint64_t place = ++m_placed[section];
        if (m_plan.Sorted[section]) {
            const std::int32_t number = SevenColumnNumber(card + kSequenceOffset);
            if (number < 1 || static_cast<std::uint64_t>(number) > m_plan.Lines[section])
                return false; // a sequence number out of its section's place
            place = static_cast<std::uint64_t>(number);
        }
        if (place > m_plan.Lines[section])
            return false; // more lines than the section's count
        return m_runs.Put(m_base[section] + (place - 1) * kCardBytes, card, kCardBytes);
    }

    // Writes the cards still gathered.
    bool Flush() { return m_runs.Flush(); }

  private:
    const RepairPlan& m_plan;
    CardRuns m_runs;
    std::uint64_t m_base[5] = {};
    std::uint64_t m_placed[5] = {};
};

} // namespace

bool WriteRepairedCopy(Disk& disk, const std::string& file, const RepairPlan& plan,
                       LineRule lineRule, const AnalysisState& start, const std::string& copyPath,
                       DiskWriter& out, SystemError& error)
{
    Mender mender(out, start.ParamDelimiter, start.RecordDelimiter);
    const auto readInto = [&](RepairedLines& lines) {
        const bool read = ReadWholeFile(
            disk, file, [&](const char* data, std::size_t size) { return lines.Feed(data, size); },
            error);
        return read && lines.Finish(); // false too for a line too long to be repaired
    };
    if (!plan.MovesLines()) {
        RepairedLines lines(plan, lineRule, mender);
        return readInto(lines) && mender.Finish(error);
    }

    // Lines change places: each card goes to its place in a file of its own first.
    TemporaryName placedName;
    std::unique_ptr<DiskWriter> placed = CreateTemporaryBeside(disk, copyPath, placedName, error);
    if (!placed)
        return false;
    CardPlacer placer(plan, *placed, error);
    RepairedLines lines(plan, lineRule, placer);
    bool done = readInto(lines) && placer.Flush() && placed->Close(error);
    placed.reset();
    done =
        done &&
        ReadWholeFile(
            disk, placedName.Path(),
            [&](const char* data, std::size_t size) { return mender.Bytes(data, size); }, error) &&
        mender.Finish(error);
    SystemError ignored;
    disk.Remove(placedName.Path(), ignored);
    placedName.Reset();
    return done;
}

} // namespace engine
