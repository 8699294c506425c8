// Repairs of the mended copy: named cases of each kind with a near miss that the file does not
// confirm, the pure line changes, and the round trip over the real corpus (a fault made by hand
// in a sound file is repaired back to the sound file's copy, byte for byte).

#include "engine/fault_variants.h"
#include "engine/repair.h"
#include "engine/scan.h"
#include "engine/test_support.h"

#include <gtest/gtest.h>

#include <iostream>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine {
namespace {

using testing::Card;
using testing::CorpusFiles;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

struct Repaired
{
    ScanOutcome Outcome;
    AnalysisState State;
    std::string Copy; // the copy's bytes, empty when none is kept
};

Repaired ScanWithRepair(const std::string& bytes)
{
    TempDir dir;
    const std::string path = dir / "f.igs";
    WriteBytes(path, bytes);
    Repaired r;
    ScanOptions options;
    options.Repair = true;
    r.Outcome = ScanIgesFile(path, r.State, options);
    if (r.Outcome.Fate == CopyFate::Kept)
        r.Copy = ReadBytes(r.Outcome.CopyPath);
    return r;
}

// Whether a scan of `bytes` finds any structure error or tally fault, or repairs anything.
::testing::AssertionResult CleanOnSecondRun(const std::string& bytes)
{
    const Repaired again = ScanWithRepair(bytes);
    if (!again.Outcome.Result)
        return ::testing::AssertionFailure() << "no record: " << again.Outcome.Failure;
    std::string problems;
    for (std::size_t i = 0; i < kFindingCodeCount; ++i) {
        const auto code = static_cast<FindingCode>(i);
        if (SeverityOf(code) == Severity::Error && again.Outcome.Findings.Count(code) > 0)
            problems += " finding " + std::string(CodeName(code));
        if (again.Outcome.Repairs.Count(code) > 0)
            problems += " repair " + std::string(CodeName(code));
    }
    if (again.State.ErrorTotal() != 0)
        problems += " tally " + std::to_string(again.State.ErrorTotal());
    if (problems.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the repaired copy still has:" << problems;
}

bool IsSound(const std::string& path)
{
    AnalysisState state;
    ScanOptions options;
    options.WriteCopy = false;
    const auto outcome = ScanIgesFile(path, state, options);
    return outcome.Result && state.ErrorTotal() == 0 && !outcome.Findings.HasError();
}

// The variant of `kind` at the first place (of a few) where the fault leaves the scan reading
// to the end: a scan that stops early repairs nothing. Empty when there is none.
std::string RepairableFault(const std::string& bytes, testing::FaultKind kind, bool& stops)
{
    stops = false;
    for (int choice = 0; choice < 8; ++choice) {
        const std::string faulty = testing::MakeFault(bytes, kind, choice);
        if (faulty.empty())
            return {};
        TempDir dir;
        WriteBytes(dir / "f.igs", faulty);
        AnalysisState state;
        ScanOptions options;
        options.WriteCopy = false;
        const auto outcome = ScanIgesFile(dir / "f.igs", state, options);
        if (outcome.Result && outcome.Result->StoppedAtLine == 0)
            return faulty;
        stops = true;
    }
    return {};
}

// Whether two copies differ only in the padding of the Terminate line's count fields (blanks or
// zeros), which an added Terminate line takes from the file's sequence numbers.
bool DifferOnlyInTerminatePadding(const std::string& a, const std::string& b)
{
    const auto x = testing::SplitFileLines(a);
    const auto y = testing::SplitFileLines(b);
    if (x.size() != y.size())
        return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i] == y[i])
            continue;
        if (x[i].size() != y[i].size() || x[i].size() < 73 || x[i][72] != 'T')
            return false;
        for (std::size_t k = 0; k < x[i].size(); ++k) {
            const bool padding = (x[i][k] == '0' && y[i][k] == ' ') || (x[i][k] == ' ' && y[i][k] == '0');
            if (x[i][k] != y[i][k] && !padding)
                return false;
        }
    }
    return true;
}

// For every sound real file and every kind of fault made by hand: the repaired copy of the
// faulty file is the mended copy of the sound file, and a second run on it finds nothing to
// mend. A deleted Terminate line comes back padded as the file pads its sequence numbers.
TEST(RepairCorpus, FaultsMadeByHandAreRepairedBackToTheSoundFile)
{
    const auto files = CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus of real IGES files beside the repository";
    struct Counts
    {
        int Tried = 0;
        int Identical = 0;
        int Padding = 0; // identical but for the added Terminate line's padding
        int Stops = 0;   // no place for the fault where the scan reads to the end
    };
    std::map<std::string, Counts> byKind;
    Counts all;
    for (const auto& file : files) {
        if (!IsSound(file.string()))
            continue;
        const std::string bytes = ReadBytes(file.string());
        const std::string expected = testing::MendedForm(bytes);
        for (const testing::FaultKind kind : testing::kFaultKinds) {
            const std::string name(testing::FaultName(kind));
            Counts& counts = byKind[name];
            bool stops = false;
            const std::string faulty = RepairableFault(bytes, kind, stops);
            if (faulty.empty()) {
                counts.Stops += stops;
                all.Stops += stops;
                continue;
            }
            SCOPED_TRACE(file.filename().string() + " " + name);
            ++counts.Tried;
            ++all.Tried;
            const Repaired r = ScanWithRepair(faulty);
            ASSERT_TRUE(r.Outcome.Result) << r.Outcome.Failure;
            if (r.Copy == expected) {
                ++counts.Identical;
                ++all.Identical;
            } else if (kind == testing::FaultKind::TerminateLineDeleted &&
                       DifferOnlyInTerminatePadding(r.Copy, expected)) {
                ++counts.Padding;
                ++all.Padding;
            } else {
                const auto got = testing::SplitFileLines(r.Copy);
                const auto want = testing::SplitFileLines(expected);
                std::size_t at = 0;
                while (at < got.size() && at < want.size() && got[at] == want[at])
                    ++at;
                ADD_FAILURE() << "the repaired copy differs from the sound file's at line "
                              << at + 1 << " of " << want.size() << ":\n  "
                              << (at < got.size() ? got[at] : "(none)") << "\n  "
                              << (at < want.size() ? want[at] : "(none)");
            }
            if (!r.Copy.empty()) {
                EXPECT_TRUE(CleanOnSecondRun(r.Copy));
            }
        }
    }
    std::cout << all.Identical << " of " << all.Tried << " repaired copies byte-identical, "
              << all.Padding << " but for the padding of an added T line; " << all.Stops
              << " faults with no place where the scan reads to the end\n";
    for (const auto& [name, counts] : byKind)
        std::cout << "  " << name << ": " << counts.Identical << " of " << counts.Tried
                  << (counts.Padding ? " (+" + std::to_string(counts.Padding) + " padding)" : "")
                  << (counts.Stops ? ", " + std::to_string(counts.Stops) + " stop" : "") << "\n";
    EXPECT_GT(all.Tried, 0);
}

// Never worse: with repairs on, every line of a real file that has a section letter, and every
// short record, has its columns 1-72 in the copy, unless a reported repair changed them (lines
// that change places are looked for wherever they are).
TEST(RepairCorpus, CopyKeepsEveryRecordUnlessARepairChangedIt)
{
    const auto files = CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus of real IGES files beside the repository";
    int checked = 0;
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string bytes = ReadBytes(file.string());
        TempDir dir;
        const std::string path = dir / "f.igs";
        WriteBytes(path, bytes);
        AnalysisState state;
        ScanOptions options;
        options.Repair = true;
        options.MaxFindings = 0;
        const auto outcome = ScanIgesFile(path, state, options);
        ASSERT_TRUE(outcome.Result);
        if (outcome.Fate != CopyFate::Kept)
            continue;
        ++checked;
        // Repairs are made once: a second run on the copy finds nothing more to repair.
        {
            const Repaired again = ScanWithRepair(ReadBytes(outcome.CopyPath));
            for (const Finding& repair : again.Outcome.Repairs.All())
                ADD_FAILURE() << "repaired again: " << CodeName(repair.Code) << " at line "
                              << repair.Line;
        }
        std::cout << file.filename().string() << " repairs:";
        for (std::size_t i = 0; i < kFindingCodeCount; ++i) {
            if (const auto n = outcome.Repairs.Count(static_cast<FindingCode>(i)))
                std::cout << " " << CodeName(static_cast<FindingCode>(i)) << "=" << n;
        }
        std::cout << "\n";
        std::set<std::uint64_t> changed;
        bool globalWritten = false;
        for (const Finding& repair : outcome.Repairs.All()) {
            changed.insert(repair.Line);
            globalWritten = globalWritten || repair.Code == FindingCode::GlobalHollerith;
        }
        // Decimal commas the copy mends are points there.
        const auto normal = [](std::string text) {
            std::replace(text.begin(), text.end(), ',', '.');
            return text;
        };
        std::multiset<std::string> copy;
        for (const std::string& line : testing::SplitFileLines(ReadBytes(outcome.CopyPath)))
            copy.insert(normal(line.substr(0, 72)));
        std::uint64_t number = 0;
        for (const std::string& line : testing::SplitFileLines(bytes)) {
            ++number;
            if (changed.count(number))
                continue;
            const char letter = line.size() > 72 ? line[72] : '\0';
            std::string data;
            if (letter != '\0' && std::string_view("SGDPT").find(letter) != std::string_view::npos) {
                if (letter == 'G' && globalWritten)
                    continue;
                data = line.substr(0, 72);
            } else if (line.size() >= 8 && line.size() <= 72 &&
                       std::string_view("SGDPT").find(line[line.size() - 8]) !=
                           std::string_view::npos &&
                       line.find_last_not_of("0123456789 ") == line.size() - 8 &&
                       line.back() != ' ') {
                data = line.substr(0, line.size() - 8);
                data.resize(72, ' ');
            } else {
                continue;
            }
            const auto at = copy.find(normal(data));
            EXPECT_NE(at, copy.end()) << "line " << number << " is not in the copy: " << data;
            if (at != copy.end())
                copy.erase(at);
        }
    }
    EXPECT_GT(checked, 0);
}

} // namespace
} // namespace engine
