#pragma once

// The repaired copy of a file whose lines stand out of place: the lines are placed in section
// and sequence order first, and the placed file is scanned and mended as any file, so that the
// repairs are planned on the lines where they belong, never on the places they were read at.

#include "engine/base/system_error.h"
#include "engine/checks/repair.h"
#include "engine/io/disk.h"
#include "engine/record/analysis.h"
#include "engine/record/findings.h"

#include <cstdint>
#include <functional>
#include <string>

namespace engine {

enum class PlacedRepair
{
    Written,      // the repaired copy of the placed lines is in `out`
    NotConfirmed, // the sequence numbers do not give every line its place: nothing written
    ScanStopped,  // the placed lines could not be read to their end either: nothing written
    Failed,       // a read or a write failed (`error` says which): nothing written
};

// Places the lines of `file` and writes the repaired copy of the placed file into `out`, when
// every line with a section letter has a readable sequence number, the numbers of each section
// are all different and exactly 1 to n, no line is longer than 80 columns and none follows the
// Terminate line. `repairs` then holds the moved lines (as `section-order` and
// `sequence-number` repairs) and the repairs of the placed file, at the input's lines. The
// temporary file of the placed lines is beside `copyPath`, and removed.
PlacedRepair WritePlacedRepairedCopy(Disk& disk, const std::string& file, bool lineFeedEnds,
                                     const AnalysisState& start, const std::string& copyPath,
                                     DiskWriter& out, FindingList& repairs, SystemError& error);

// Scans the file `path` (cards with CR LF, as a copy is written) with the delimiters of `start`
// and plans its repairs; `lines` gets its number of lines. False when the scan stopped or a
// read failed (`error` then says why).
bool PlanRepairsOf(Disk& disk, const std::string& path, const AnalysisState& start,
                   RepairPlan& plan, FindingList& repairs, std::uint64_t& lines,
                   SystemError& error);

// Adds the repairs of `from` to `to`, each at the line `lineOf` gives for its own (line 0, the
// whole file, stays so).
void AppendRepairs(const FindingList& from, FindingList& to,
                   const std::function<std::uint64_t(std::uint64_t)>& lineOf);

} // namespace engine
