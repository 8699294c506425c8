#pragma once

// The repaired copy: the file read again, the repair plan applied to its lines, and the lines
// mended as any copy.

#include "engine/base/system_error.h"
#include "engine/checks/repair.h"
#include "engine/io/disk.h"
#include "engine/record/analysis.h"

#include <string>

namespace engine {

// Writes the repaired copy of `file` into `out`: the plan applied to its lines, mended as any
// copy with the delimiters of `start`. Lines that change places are written first, each card at
// its place, to a temporary file of their own beside `copyPath`, which is then mended. False
// (with `error`) when a read or a write failed, or a line was too long to be held: nothing is
// then repaired.
bool WriteRepairedCopy(Disk& disk, const std::string& file, const RepairPlan& plan,
                       bool lineFeedEnds, const AnalysisState& start, const std::string& copyPath,
                       DiskWriter& out, SystemError& error);

} // namespace engine
