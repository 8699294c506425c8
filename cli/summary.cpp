/*
 * Sums a run's per-file results and prints them at the end, as a one-line JSON object or as stderr
 * text. Add folds in each file's verdict, per-code finding and repair counts, and bytes. The two
 * printers share one per-code walk, each given a callable that turns a code into its name.
 */
#include "cli/summary.h"

#include "report/analysis_tree.h"

#include <nlohmann/json.hpp>

namespace cli {

namespace {

using Json = nlohmann::ordered_json;

// Each index of the array is taken as a finding code, and only codes with a nonzero count become
// keys, so a run with none gives {}.
template <class Name> Json CountsJson(const RunSummary::Counts& counts, const Name& name)
{
    Json j = Json::object();
    for (std::size_t index = 0; index < counts.size(); ++index) {
        if (counts[index] > 0)
            j[name(static_cast<engine::FindingCode>(index))] = counts[index];
    }
    return j;
}

template <class Name> std::string CountsText(const RunSummary::Counts& counts, const Name& name)
{
    std::string text;
    for (std::size_t index = 0; index < counts.size(); ++index) {
        if (counts[index] == 0)
            continue;
        // The first entry gets a leading blank and later ones a comma, so counts 2 and 1 for codes
        // named B and C give " B 2, C 1", ready to follow "findings:".
        text += text.empty() ? " " : ", ";
        text += name(static_cast<engine::FindingCode>(index)) + " " + std::to_string(counts[index]);
    }
    return text;
}

std::string FindingName(engine::FindingCode code)
{
    return std::string(engine::CodeName(code));
}

} // namespace

void RunSummary::Add(report::Verdict verdict, const Counts& findings, const Counts& repairs,
                     std::uint64_t bytes)
{
    ++Files;
    // A verdict outside these four still counts in Files.
    switch (verdict) {
    case report::Verdict::Sound:
        ++Sound;
        break;
    case report::Verdict::Faulty:
        ++Faulty;
        break;
    case report::Verdict::NotAnalysed:
        ++NotAnalysed;
        break;
    case report::Verdict::Failed:
        ++Failed;
        break;
    }
    // Both arrays have the Counts size, so one loop adds findings and repairs code by code.
    for (std::size_t i = 0; i < findings.size(); ++i) {
        FindingCounts[i] += findings[i];
        RepairCounts[i] += repairs[i];
    }
    Bytes += bytes;
}

RunSummary::Counts CountsOf(const engine::FindingList& list)
{
    RunSummary::Counts counts{};
    for (std::size_t index = 0; index < counts.size(); ++index)
        counts[index] = list.Count(static_cast<engine::FindingCode>(index));
    return counts;
}

std::string SummaryJson(const RunSummary& summary)
{
    Json s = Json::object();
    s["files"] = summary.Files;
    s["sound"] = summary.Sound;
    s["faulty"] = summary.Faulty;
    s["not-analysed"] = summary.NotAnalysed;
    s["failed"] = summary.Failed;
    s["finding_counts"] = CountsJson(summary.FindingCounts, FindingName);
    s["repair_counts"] = CountsJson(summary.RepairCounts, report::RepairCode);
    s["bytes"] = summary.Bytes;
    // Milliseconds are enough, and keep the number short.
    s["seconds"] = static_cast<double>(static_cast<std::uint64_t>(summary.Seconds * 1000)) / 1000;
    Json j = Json::object();
    j["summary"] = std::move(s);
    // dump() without an indent writes one line with no line end, and ordered_json keeps the keys
    // in the order set above.
    return j.dump();
}

std::string SummaryText(const RunSummary& summary)
{
    // Tenths of a megabyte in whole numbers: no C locale in the way.
    const std::uint64_t tenths = (summary.Bytes + 50'000) / 100'000;
    // This rounds to the nearest tenth of a million bytes: 1,234,567 bytes gives tenths 12,
    // printed as 1.2 MB.
    std::string text = "brevantix-check: " + std::to_string(summary.Files) +
                       (summary.Files == 1 ? " file: " : " files: ") +
                       std::to_string(summary.Sound) + " sound, " + std::to_string(summary.Faulty) +
                       " faulty, " + std::to_string(summary.NotAnalysed) + " not analysed, " +
                       std::to_string(summary.Failed) + " failed; " + std::to_string(tenths / 10) +
                       "." + std::to_string(tenths % 10) + " MB read\n";
    // An empty string means no code was counted, and the line is left out.
    if (const std::string findings = CountsText(summary.FindingCounts, FindingName);
        !findings.empty())
        text += "brevantix-check: findings:" + findings + "\n";
    if (const std::string repairs = CountsText(summary.RepairCounts, report::RepairCode);
        !repairs.empty())
        text += "brevantix-check: repairs:" + repairs + "\n";
    return text;
}

} // namespace cli
