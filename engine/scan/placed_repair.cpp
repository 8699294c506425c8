#include "engine/scan/placed_repair.h"

#include "engine/base/card_fields.h"
#include "engine/checks/repair.h"
#include "engine/io/temporary_files.h"
#include "engine/scan/card_runs.h"
#include "engine/scan/copy_writer.h"
#include "engine/scan/repaired_copy.h"
#include "engine/scan/scanner.h"

#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

namespace {

constexpr std::size_t kSections = 5;
constexpr std::uint64_t kCardBytes = kCardColumns + 2;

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

// Where each numbered line stands, and whether the numbers give every line a place of its own.
// Given the number of lines of each section (as the scan counted them), it also writes each card
// at its place as it goes, and stops at the first line that has none; else the places are found
// first and the cards written in a second pass.
class LinePlaces final : public RepairedLineSink
{
  public:
    LinePlaces(std::uint64_t fileSize, const SectionCounts* counts = nullptr,
               CardRuns* runs = nullptr)
        // A line with a section letter takes at least 9 bytes, its line end included.
        : m_mostLines(fileSize / 9 + 1), m_runs(counts ? runs : nullptr)
    {
        if (!m_runs)
            return;
        std::uint64_t base = 0;
        for (std::size_t s = 0; s < kSections; ++s) {
            m_at[s].resize(static_cast<std::size_t>((*counts)[s]), 0);
            m_base[s] = base;
            base += (*counts)[s] * kCardBytes;
        }
    }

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
            return !m_runs;
        std::vector<std::uint32_t>& at = m_at[s];
        const auto place = static_cast<std::size_t>(number);
        if (number < 1 || static_cast<std::uint64_t>(number) > m_mostLines ||
            m_line > std::numeric_limits<std::uint32_t>::max() || (m_runs && place > at.size())) {
            m_confirmed = false;
            return !m_runs;
        }
        if (at.size() < place)
            at.resize(place, 0);
        if (at[place - 1] != 0) {
            m_confirmed = false; // a number repeated
            return !m_runs;
        }
        at[place - 1] = static_cast<std::uint32_t>(m_line);
        return !m_runs || m_runs->Put(m_base[s] + (place - 1) * kCardBytes, card, kCardBytes);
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
                return m_at[s][static_cast<std::size_t>(placed - before - 1)];
            before += m_count[s];
        }
        return m_line + (placed - before); // a line the repair added at the end
    }

  private:
    std::uint64_t m_mostLines;
    CardRuns* m_runs;                              // where the cards go, when the counts were given
    std::array<std::uint64_t, kSections> m_base{}; // of each section's first card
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
// S, G, D, P, T, each in the order of its sequence numbers.
class PlacedCards final : public RepairedLineSink
{
  public:
    PlacedCards(const LinePlaces& places, DiskWriter& out, SystemError& error) : m_runs(out, error)
    {
        std::uint64_t base = 0;
        for (std::size_t s = 0; s < kSections; ++s) {
            m_base[s] = base;
            base += places.Count(s) * kCardBytes;
        }
    }

    bool Line(std::string_view line) override
    {
        const std::size_t s = SectionOfLine(line);
        if (s == std::string_view::npos)
            return true;
        char card[kCardBytes];
        MakeCard(line, card);
        const auto number = static_cast<std::uint64_t>(SevenColumnNumber(card + kSequenceOffset));
        return m_runs.Put(m_base[s] + (number - 1) * kCardBytes, card, kCardBytes);
    }

    bool Flush() { return m_runs.Flush(); }

  private:
    CardRuns m_runs;
    std::uint64_t m_base[kSections] = {};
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
                   RepairPlan& plan, FindingList& repairs, std::uint64_t& lines, SystemError& error,
                   DiskWriter* mended)
{
    AnalysisState state;
    state.ParamDelimiter = start.ParamDelimiter;
    state.RecordDelimiter = start.RecordDelimiter;
    AnalysisResult result;
    FindingList findings{1};
    std::optional<CopyWriter> writer;
    std::optional<Scanner> scanner;
    const bool read = ReadWholeFile(
        disk, path,
        [&](std::uint64_t size) {
            // The copy is about as large as the file: a small file's has one buffer sized to it.
            if (mended)
                writer.emplace(*mended, size);
            scanner.emplace(state, result, writer ? &*writer : nullptr, findings);
            scanner->EndLinesAtLineFeed(false);
            scanner->PlanRepairs(plan, repairs);
        },
        [&](const char* data, std::size_t size) { return scanner->Feed(data, size); }, error);
    if (!read || !scanner->Finish())
        return false;
    scanner->FinishChecks(true);
    lines = scanner->LinesRead();
    return !writer || writer->Finish(error);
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

PlacedRepair WritePlacedRepairedCopy(Disk& disk, const std::string& file, LineRule lineRule,
                                     const SectionCounts* counts, const AnalysisState& start,
                                     const std::string& copyPath, const PathFacts* like,
                                     std::unique_ptr<DiskWriter>& out, TemporaryName& outName,
                                     FindingList& repairs, SystemError& error)
{
    // The file of the placed cards, and the files of the copy. Whatever is left when this ends
    // is removed.
    TemporaryName placedName;
    TemporaryName mendedName;
    TemporaryName repairedName;
    std::unique_ptr<DiskWriter> placedFile;
    std::unique_ptr<DiskWriter> mended;
    std::unique_ptr<DiskWriter> repaired;
    const auto remove = [&disk](std::unique_ptr<DiskWriter>& writer, TemporaryName& name) {
        writer.reset();
        SystemError ignored;
        if (!name.Path().empty())
            disk.Remove(name.Path(), ignored);
        name.Reset();
    };
    const auto fail = [&](PlacedRepair result) {
        remove(placedFile, placedName);
        remove(mended, mendedName);
        remove(repaired, repairedName);
        return result;
    };
    const RepairPlan none;
    std::unique_ptr<LinePlaces> places;
    // The lines of the file handed to the sink that `sinkOf` makes once the file's size is known.
    const auto readLines = [&](const std::function<RepairedLineSink&(std::uint64_t)>& sinkOf) {
        std::optional<RepairedLines> lines;
        return ReadWholeFile(
                   disk, file,
                   [&](std::uint64_t size) { lines.emplace(none, lineRule, sinkOf(size)); },
                   [&](const char* data, std::size_t size) { return lines->Feed(data, size); },
                   error) &&
               lines->Finish();
    };

    // With the sections' counts the cards are placed as their places are found, in one pass;
    // should the counts not fit the lines, the places are found first, as without them.
    bool placed = false;
    if (counts) {
        placedFile = CreateTemporaryBeside(disk, copyPath, placedName, error);
        if (!placedFile)
            return fail(PlacedRepair::Failed);
        CardRuns runs(*placedFile, error);
        const bool read = readLines([&](std::uint64_t size) -> RepairedLineSink& {
            places = std::make_unique<LinePlaces>(size, counts, &runs);
            return *places;
        });
        if (error)
            return fail(PlacedRepair::Failed);
        placed = read && places->Confirmed();
        if (placed && !places->Moved())
            return fail(PlacedRepair::NotConfirmed);
        if (placed && (!runs.Flush() || !placedFile->Close(error)))
            return fail(PlacedRepair::Failed);
        if (!placed)
            remove(placedFile, placedName);
    }
    if (!placed) {
        const bool read = readLines([&](std::uint64_t size) -> RepairedLineSink& {
            places = std::make_unique<LinePlaces>(size);
            return *places;
        });
        if (!read)
            return fail(error ? PlacedRepair::Failed : PlacedRepair::NotConfirmed);
        if (!places->Confirmed() || !places->Moved())
            return fail(PlacedRepair::NotConfirmed);
        placedFile = CreateTemporaryBeside(disk, copyPath, placedName, error);
        if (!placedFile)
            return fail(PlacedRepair::Failed);
        PlacedCards cards(*places, *placedFile, error);
        RepairedLines lines(none, lineRule, cards);
        const bool written =
            ReadWholeFile(
                disk, file, [](std::uint64_t) {},
                [&](const char* data, std::size_t size) { return lines.Feed(data, size); },
                error) &&
            lines.Finish() && cards.Flush() && placedFile->Close(error);
        if (!written)
            return fail(PlacedRepair::Failed);
    }
    placedFile.reset();

    // The placed file scanned as any file, its repairs planned on the lines as placed, and its
    // mended copy written on the way: when no repair is left to make (lines that were only
    // moved), that copy is the repaired copy, and the placed file is not read a third time.
    mended = CreateTemporaryBeside(disk, copyPath, mendedName, error, like);
    if (!mended)
        return fail(PlacedRepair::Failed);
    FindingList placedRepairs{repairs.KeptPerCode()};
    RepairPlan plan;
    std::uint64_t lines = 0;
    const bool scanned = PlanRepairsOf(disk, placedName.Path(), start, plan, placedRepairs, lines,
                                       error, mended.get());
    if (!scanned)
        return fail(error ? PlacedRepair::Failed : PlacedRepair::ScanStopped);
    if (plan.Empty()) {
        out = std::move(mended);
        outName.Reset(mendedName.Path());
        mendedName.Reset();
    } else {
        remove(mended, mendedName);
        repaired = CreateTemporaryBeside(disk, copyPath, repairedName, error, like);
        if (!repaired)
            return fail(PlacedRepair::Failed);
        if (!WriteRepairedCopy(disk, placedName.Path(), plan, LineRule::CarriageReturn, start,
                               copyPath, *repaired, error))
            return fail(error ? PlacedRepair::Failed : PlacedRepair::ScanStopped);
        out = std::move(repaired);
        outName.Reset(repairedName.Path());
        repairedName.Reset();
    }
    fail(PlacedRepair::Written); // the placed file goes
    TellRepairs(*places, placedRepairs, repairs);
    return PlacedRepair::Written;
}

} // namespace engine
