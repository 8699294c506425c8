#pragma once

// The repaired copy: the file read again, the repair plan applied to its lines, and the lines
// mended as any copy.

#include "engine/base/system_error.h"
#include "engine/checks/repair.h"
#include "engine/io/disk.h"
#include "engine/record/analysis.h"
#include "engine/scan/scan.h"

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

// Writes the repaired copy of `file` into `out`: the plan applied to its lines (which end as
// `lineRule` says), mended as any
// copy with the delimiters of `start`. Lines that change places are written first, each card at
// its place, to a temporary file of their own beside `copyPath`, which is then mended. False
// (with `error`) when a read or a write failed, or a line was too long to be held: nothing is
// then repaired.
bool WriteRepairedCopy(Disk& disk, const std::string& file, const RepairPlan& plan,
                       LineRule lineRule, const AnalysisState& start, const std::string& copyPath,
                       DiskWriter& out, SystemError& error);

// Reads `path` through `disk`, handing its bytes to `feed` piece by piece; `start` gets the
// file's size before the first piece. False (with `error`) when a read failed or `feed` stopped.
template <class Start, class Feed>
bool ReadWholeFile(Disk& disk, const std::string& path, Start start, Feed feed, SystemError& error)
{
    std::unique_ptr<DiskReader> input = disk.OpenForReading(path, error);
    if (!input)
        return false;
    start(input->Size());
    const auto buffer = std::make_unique_for_overwrite<char[]>(kScanPieceSize);
    for (;;) {
        const std::ptrdiff_t n = input->Read(buffer.get(), kScanPieceSize, error);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!feed(buffer.get(), static_cast<std::size_t>(n)))
            return false;
    }
}

// The same, for a reader that needs no size first.
template <class Feed>
bool ReadWholeFile(Disk& disk, const std::string& path, Feed feed, SystemError& error)
{
    return ReadWholeFile(
        disk, path, [](std::uint64_t) {}, feed, error);
}

} // namespace engine
