#include "engine/scan/placed_repair.h"

#include "engine/base/card_fields.h"
#include "engine/checks/repair.h"
#include "engine/io/temporary_files.h"
#include "engine/scan/repaired_copy.h"
#include "engine/scan/scanner.h"

#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace engine {

namespace {

constexpr std::size_t kSections = 5;
constexpr std::uint64_t kCardBytes = kCardColumns + 2;
// The placed cards gather in runs of consecutive places of at most this many bytes before they
// are written: lines that stand in order go out in large writes, not one write a line.
constexpr std::size_t kRunBytes = std::size_t{1} << 20;

// The section of a line as the copy takes it (a letter in column 73), npos for a line that no
// scan writes to the copy.
std::size_t SectionOfLine(std::string_view line)
{
    return line.size() > kLetterOffset ? card::SectionIndex(line[kLetterOffset])
                                       : std::string_view::npos;
}

// The line as an 80-column card with CR LF.
void MakeCard(std::string_view line, char (&card)[kCardBytes])
{
    std::memset(card, ' ', kCardColumns);
    std::memcpy(card, line.data(), std::min<std::size_t>(line.size(), kCardColumns));
    card[kCardColumns] = '\r';
    card[kCardColumns + 1] = '\n';
}

// The first pass: where each numbered line stands, and whether the numbers give every line a
// place of its own.
class LinePlaces final : public RepairedLineSink
{
  public:
    explicit LinePlaces(std::uint64_t fileSize)
        // A line with a section letter takes at least 9 bytes, its line end included.
        : m_mostLines(fileSize / 9 + 1)
    {}

    bool Line(std::string_view line) override
    {
        ++m_line;
        const std::size_t s = SectionOfLine(line);
        if (s == std::string_view::npos)
            return true;
        if (line.size() > kCardColumns || m_terminateSeen)
            m_confirmed = false;
        m_terminateSeen = m_terminateSeen || s == kSections - 1;
        char card[kCardBytes];
        MakeCard(line, card);
        const std::int32_t number = SevenColumnNumber(card + kSequenceOffset);
        const std::uint64_t count = ++m_count[s];
        if (number != static_cast<std::int64_t>(count) && m_firstOut[s] == 0)
            m_firstOut[s] = m_line;
        if (s < m_lastSection)
            m_sectionsMixed = true;
        m_lastSection = s;
        if (!m_confirmed)
            return true;
        if (number < 1 || static_cast<std::uint64_t>(number) > m_mostLines ||
            m_line > std::numeric_limits<std::uint32_t>::max()) {
            m_confirmed = false;
            return true;
        }
        std::vector<std::uint32_t>& at = m_at[s];
        const auto place = static_cast<std::size_t>(number);
        if (at.size() < place)
            at.resize(place, 0);
        if (at[place - 1] != 0)
            m_confirmed = false; // a number repeated
        at[place - 1] = static_cast<std::uint32_t>(m_line);
        return true;
    }

    // Every section's numbers exactly 1 to n, each once.
    bool Confirmed() const
    {
        if (!m_confirmed)
            return false;
        for (std::size_t s = 0; s < kSections; ++s) {
            if (m_at[s].size() != m_count[s])
                return false;
        }
        return true;
    }
    bool Moved() const
    {
        if (m_sectionsMixed)
            return true;
        for (std::size_t s = 0; s < kSections; ++s) {
            if (m_firstOut[s] != 0)
                return true;
        }
        return false;
    }
    bool SectionsMixed() const { return m_sectionsMixed; }
    std::uint64_t Count(std::size_t s) const { return m_count[s]; }
    std::uint64_t FirstOutOfPlace(std::size_t s) const { return m_firstOut[s]; }
    std::uint64_t LinesRead() const { return m_line; }

    // The input line of the placed file's line `placed` (1 for the first).
    std::uint64_t InputLine(std::uint64_t placed) const
    {
        std::uint64_t before = 0;
        for (std::size_t s = 0; s < kSections; ++s) {
            if (placed <= before + m_count[s])
                return m_at[s][placed - before - 1];
            before += m_count[s];
        }
        return m_line + (placed - before); // a line the repair added at the end
    }

  private:
    std::uint64_t m_mostLines;
    std::uint64_t m_line = 0;
    std::array<std::vector<std::uint32_t>, kSections> m_at{};
    std::array<std::uint64_t, kSections> m_count{};
    std::array<std::uint64_t, kSections> m_firstOut{};
    std::size_t m_lastSection = 0;
    bool m_sectionsMixed = false;
    bool m_terminateSeen = false;
    bool m_confirmed = true;
};

// The second pass: each card written at its place, the sections one after another in the order
// S, G, D, P, T, each in the order of its sequence numbers. Cards whose places follow each other
// are written together.
class PlacedCards final : public RepairedLineSink
{
  public:
    PlacedCards(const LinePlaces& places, DiskWriter& out, SystemError& error)
        : m_out(out), m_error(error)
    {
        std::uint64_t base = 0;
        for (std::size_t s = 0; s < kSections; ++s) {
            m_base[s] = base;
            base += places.Count(s) * kCardBytes;
        }
        m_run.reserve(kRunBytes);
    }

    bool Line(std::string_view line) override
    {
        const std::size_t s = SectionOfLine(line);
        if (s == std::string_view::npos)
            return true;
        char card[kCardBytes];
        MakeCard(line, card);
        const auto number = static_cast<std::uint64_t>(SevenColumnNumber(card + kSequenceOffset));
        const std::uint64_t offset = m_base[s] + (number - 1) * kCardBytes;
        if (offset != m_runStart + m_run.size() || m_run.size() + kCardBytes > kRunBytes) {
            if (!Flush())
                return false;
            m_runStart = offset;
        }
        m_run.append(card, kCardBytes);
        return true;
    }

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
    std::uint64_t m_base[kSections] = {};
    std::uint64_t m_runStart = 0;
    std::string m_run;
};

// The repairs of the placed file told at the input's lines, after the moved lines.
void TellRepairs(const LinePlaces& places, const FindingList& placed, FindingList& repairs)
{
    if (places.SectionsMixed()) {
        if (repairs.Keeps(FindingCode::SectionOrder, 0))
            repairs.Add({FindingCode::SectionOrder, 0, 0, {}});
        else
            repairs.CountOnly(FindingCode::SectionOrder);
    }
    for (std::size_t s = 0; s < kSections; ++s) {
        const std::uint64_t first = places.FirstOutOfPlace(s);
        if (first == 0)
            continue;
        if (repairs.Keeps(FindingCode::SequenceNumber, first))
            repairs.Add(
                {FindingCode::SequenceNumber,
                 first,
                 static_cast<std::uint32_t>(kSequenceOffset + 1),
                 {std::string(1, card::kSectionLetters[s]), std::to_string(places.Count(s))},
                 FindingDetail::MovedLines});
        else
            repairs.CountOnly(FindingCode::SequenceNumber);
    }
    AppendRepairs(placed, repairs, [&](std::uint64_t line) { return places.InputLine(line); });
}

} // namespace

bool PlanRepairsOf(Disk& disk, const std::string& path, const AnalysisState& start,
                   RepairPlan& plan, FindingList& repairs, std::uint64_t& lines, SystemError& error)
{
    AnalysisState state;
    state.ParamDelimiter = start.ParamDelimiter;
    state.RecordDelimiter = start.RecordDelimiter;
    AnalysisResult result;
    FindingList findings{1};
    Scanner scanner(state, result, nullptr, findings);
    scanner.EndLinesAtLineFeed(false);
    scanner.PlanRepairs(plan, repairs);
    const bool read = ReadWholeFile(
        disk, path, [](std::uint64_t) {},
        [&](const char* data, std::size_t size) { return scanner.Feed(data, size); }, error);
    if (!read || !scanner.Finish())
        return false;
    scanner.FinishChecks(true);
    lines = scanner.LinesRead();
    return true;
}

void AppendRepairs(const FindingList& from, FindingList& to,
                   const std::function<std::uint64_t(std::uint64_t)>& lineOf)
{
    std::array<std::uint64_t, kFindingCodeCount> kept{};
    from.ForEach([&](const Finding& repair) {
        Finding moved = repair;
        if (moved.Line != 0)
            moved.Line = lineOf(moved.Line);
        ++kept[static_cast<std::size_t>(moved.Code)];
        if (to.Keeps(moved.Code, moved.Line))
            to.Add(moved);
        else
            to.CountOnly(moved.Code);
    });
    for (std::size_t i = 0; i < kFindingCodeCount; ++i) {
        const auto code = static_cast<FindingCode>(i);
        if (const std::uint64_t count = from.Count(code); count > kept[i])
            to.CountOnly(code, count - kept[i]);
    }
}

PlacedRepair WritePlacedRepairedCopy(Disk& disk, const std::string& file, bool lineFeedEnds,
                                     const AnalysisState& start, const std::string& copyPath,
                                     DiskWriter& out, FindingList& repairs, SystemError& error)
{
    const RepairPlan none;
    std::unique_ptr<LinePlaces> places;
    {
        std::optional<RepairedLines> lines;
        const bool read = ReadWholeFile(
            disk, file,
            [&](std::uint64_t size) {
                places = std::make_unique<LinePlaces>(size);
                lines.emplace(none, lineFeedEnds, *places);
            },
            [&](const char* data, std::size_t size) { return lines->Feed(data, size); }, error);
        if (!read || !lines->Finish())
            return error ? PlacedRepair::Failed : PlacedRepair::NotConfirmed;
    }
    if (!places->Confirmed() || !places->Moved())
        return PlacedRepair::NotConfirmed;

    // Each card at its place, in a file of its own.
    TemporaryName placedName;
    std::unique_ptr<DiskWriter> placedFile =
        CreateTemporaryBeside(disk, copyPath, placedName, error);
    if (!placedFile)
        return PlacedRepair::Failed;
    const auto removePlaced = [&] {
        placedFile.reset();
        SystemError ignored;
        disk.Remove(placedName.Path(), ignored);
        placedName.Reset();
    };
    {
        PlacedCards cards(*places, *placedFile, error);
        RepairedLines lines(none, lineFeedEnds, cards);
        const bool placed =
            ReadWholeFile(
                disk, file, [](std::uint64_t) {},
                [&](const char* data, std::size_t size) { return lines.Feed(data, size); },
                error) &&
            lines.Finish() && cards.Flush() && placedFile->Close(error);
        if (!placed) {
            removePlaced();
            return PlacedRepair::Failed;
        }
    }
    placedFile.reset();

    // The placed file scanned as any file, its repairs planned on the lines as placed.
    FindingList placedRepairs{repairs.KeptPerCode()};
    RepairPlan plan;
    std::uint64_t lines = 0;
    const bool scanned =
        PlanRepairsOf(disk, placedName.Path(), start, plan, placedRepairs, lines, error);
    if (!scanned && error) {
        removePlaced();
        return PlacedRepair::Failed;
    }
    if (!scanned) {
        removePlaced();
        return PlacedRepair::ScanStopped;
    }
    const bool written =
        WriteRepairedCopy(disk, placedName.Path(), plan, false, start, copyPath, out, error);
    removePlaced();
    if (!written)
        return error ? PlacedRepair::Failed : PlacedRepair::ScanStopped;
    TellRepairs(*places, placedRepairs, repairs);
    return PlacedRepair::Written;
}

} // namespace engine
