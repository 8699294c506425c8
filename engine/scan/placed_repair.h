#pragma once

// The repaired copy of a file whose lines stand out of place: the lines are placed in section
// and sequence order first, and the placed file is scanned and mended as any file, so that the
// repairs are planned on the lines where they belong, never on the places they were read at.

#include "engine/base/system_error.h"
#include "engine/checks/repair.h"
#include "engine/io/disk.h"
#include "engine/io/temporary_files.h"
#include "engine/record/analysis.h"
#include "engine/record/findings.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

enum class PlacedRepair
{
    Written,      // the repaired copy of the placed lines is in `out`
    NotConfirmed, // the sequence numbers do not give every line its place: nothing written
    ScanStopped,  // the placed lines could not be read to their end either: nothing written
    Failed,       // a read or a write failed (`error` says which): nothing written
};

// The lines with each section letter (S, G, D, P, T) of a file, as its scan counted them.
using SectionCounts = std::array<std::uint64_t, 5>;

// Places the lines of `file` (which end as `lineRule` says) and writes the repaired copy of the
// placed file into a new file beside `copyPath` (with the permission bits and owner of `like`, when
// given), when every line with a section letter has a readable sequence number, the numbers of each
// section are all different and exactly 1 to n, no line is longer than 80 columns and none follows
// the Terminate line. Written: `out` is that file, its writing ended but not closed, and `outName`
// its name; `repairs` then holds the moved lines (as `section-order` and `sequence-number`
// repairs) and the repairs of the placed file, at the input's lines. Otherwise nothing is left
// on the disk and `out` is untouched. The temporary file of the placed lines is beside
// `copyPath`, and removed. With `counts` (from a scan of the file that read it to its end) the
// places are found and the cards written in one reading of the file, else in two.
PlacedRepair WritePlacedRepairedCopy(Disk& disk, const std::string& file, LineRule lineRule,
                                     const SectionCounts* counts, const AnalysisState& start,
                                     const std::string& copyPath, const PathFacts* like,
                                     std::unique_ptr<DiskWriter>& out, TemporaryName& outName,
                                     FindingList& repairs, SystemError& error);

// Scans the file `path` (cards with CR LF, as a copy is written) with the delimiters of `start`
// and plans its repairs; `lines` gets its number of lines; the mended copy of the file goes to
// `mended` when it is given (its writing ended, the file not closed). False when the scan
// stopped or a read or write failed (`error` then says why).
bool PlanRepairsOf(Disk& disk, const std::string& path, const AnalysisState& start,
                   RepairPlan& plan, FindingList& repairs, std::uint64_t& lines, SystemError& error,
                   DiskWriter* mended = nullptr);

// Adds the repairs of `from` to `to`, each at the line `lineOf` gives for its own (line 0, the
// whole file, stays so).
void AppendRepairs(const FindingList& from, FindingList& to,
                   const std::function<std::uint64_t(std::uint64_t)>& lineOf);

} // namespace engine
