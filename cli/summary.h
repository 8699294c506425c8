#pragma once

// The totals of a run, told at its end: on stderr in words, or as one JSON object.

#include "engine/record/findings.h"
#include "report/output.h"

#include <array>
#include <cstdint>
#include <string>

namespace cli {

struct RunSummary
{
    using Counts = std::array<std::uint64_t, engine::kFindingCodeCount>;

    std::uint64_t Files = 0; // every name reported, each by its status
    std::uint64_t Sound = 0;
    std::uint64_t Faulty = 0;
    std::uint64_t NotAnalysed = 0;
    std::uint64_t Failed = 0;
    Counts FindingCounts{}; // by code, over every file
    Counts RepairCounts{};
    std::uint64_t Bytes = 0; // read by the scans
    double Seconds = 0;

    void Add(report::Verdict verdict, const Counts& findings, const Counts& repairs,
             std::uint64_t bytes);
};

// The counts of each code a list counted.
RunSummary::Counts CountsOf(const engine::FindingList& list);

// {"summary": {"files", "sound", "faulty", "not-analysed", "failed", "finding_counts",
// "repair_counts", "bytes", "seconds"}} on one line without its end; the counts by code as
// "finding_counts" and "repair_counts" of a file's JSON line have them (codes counted at least
// once; repairs under "repaired-" and the code).
std::string SummaryJson(const RunSummary& summary);

// The same in words, for stderr, each line starting "brevantix-check: " and ending "\n": the
// files by status and the megabytes read, then the findings and the repairs by code when there
// are any. The time is left out, so that the same files give the same text.
std::string SummaryText(const RunSummary& summary);

} // namespace cli
