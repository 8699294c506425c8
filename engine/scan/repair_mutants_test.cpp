// Repair never harms: random small faults made in real files (bytes changed, lines deleted,
// duplicated or exchanged, digits of the sequence numbers and of the D fields changed), each
// checked with repair on. The repaired copy has no error the input lacked, a second run repairs
// nothing, and every line of the input keeps its columns 1-72 unless a reported repair changed
// it (so no entity takes another one's line without saying so).
//
// A few hundred mutants a run, from a fixed seed; more by hand (scripts/repair-mutants.sh):
//   BREVANTIX_MUTANTS=10000 BREVANTIX_MUTANT_SEED=7 engine_tests --gtest_filter=RepairMutants.*

#include "engine/scan/scan.h"
#include "engine/testing/fault_variants.h"
#include "engine/testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace engine {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

enum class Mutation
{
    ByteChanged,
    LineDeleted,
    LineDuplicated,
    LinesExchanged,
    SequenceDigitChanged,
    DirectoryDigitChanged,
};
constexpr int kMutations = 6;

const char* MutationName(Mutation m)
{
    switch (m) {
    case Mutation::ByteChanged:
        return "byte-changed";
    case Mutation::LineDeleted:
        return "line-deleted";
    case Mutation::LineDuplicated:
        return "line-duplicated";
    case Mutation::LinesExchanged:
        return "lines-exchanged";
    case Mutation::SequenceDigitChanged:
        return "sequence-digit-changed";
    case Mutation::DirectoryDigitChanged:
        return "directory-digit-changed";
    }
    return "?";
}

std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

// One mutant of `bytes`; `what` tells where.
std::string Mutate(const std::string& bytes, Mutation m, std::mt19937& random, std::string& what)
{
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    if (m == Mutation::ByteChanged) {
        std::string out = bytes;
        const std::size_t at = pick(out.size());
        out[at] = static_cast<char>(' ' + pick(95));
        what = "byte " + std::to_string(at);
        return out;
    }
    std::vector<std::string> lines = testing::SplitFileLines(bytes);
    if (lines.size() < 2)
        return bytes;
    const std::size_t a = pick(lines.size());
    what = "line " + std::to_string(a + 1);
    switch (m) {
    case Mutation::LineDeleted:
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(a));
        break;
    case Mutation::LineDuplicated:
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(a), lines[a]);
        break;
    case Mutation::LinesExchanged: {
        const std::size_t b = pick(lines.size());
        what += " and " + std::to_string(b + 1);
        std::swap(lines[a], lines[b]);
        break;
    }
    case Mutation::SequenceDigitChanged:
        if (lines[a].size() >= 80)
            lines[a][73 + pick(7)] = static_cast<char>('0' + pick(10));
        break;
    case Mutation::DirectoryDigitChanged: {
        // A D line, and a column of its fields.
        std::vector<std::size_t> directory;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].size() > 72 && lines[i][72] == 'D')
                directory.push_back(i);
        }
        if (directory.empty())
            return bytes;
        const std::size_t d = directory[pick(directory.size())];
        lines[d][pick(72)] = static_cast<char>('0' + pick(10));
        what = "line " + std::to_string(d + 1);
        break;
    }
    case Mutation::ByteChanged:
        break;
    }
    return Join(lines);
}

struct Run
{
    ScanOutcome Outcome;
    std::string Copy; // empty when no copy is kept
};

Run Scan(const std::string& bytes, bool repair)
{
    TempDir dir;
    const std::string path = dir / "f.igs";
    WriteBytes(path, bytes);
    AnalysisState state;
    ScanOptions options;
    options.Repair = repair;
    options.MaxFindings = 0;
    Run run;
    run.Outcome = ScanIgesFile(path, state, options);
    if (run.Outcome.Fate == CopyFate::Kept)
        run.Copy = ReadBytes(run.Outcome.CopyPath);
    return run;
}

std::set<FindingCode> ErrorCodes(const FindingList& findings)
{
    std::set<FindingCode> codes;
    for (std::size_t i = 0; i < kFindingCodeCount; ++i) {
        const auto code = static_cast<FindingCode>(i);
        if (SeverityOf(code) == Severity::Error && findings.Count(code) > 0)
            codes.insert(code);
    }
    return codes;
}

// Whether `code` is one of the checks inside entities, which read the parameters' text.
bool IsEntityCode(FindingCode code)
{
    return IndexOf(code) >= IndexOf(FindingCode::ParameterSyntax);
}

// What is wrong with the repair of `bytes`, a mutant of a file whose own error codes are
// `sent`; empty when nothing is. A fault of the file as sent that the copy shows again (the
// mutation hid it, the repair put the lines back) is not harm.
std::string Harm(const std::string& bytes, const std::set<FindingCode>& sent)
{
    const Run first = Scan(bytes, true);
    if (!first.Outcome.Result || first.Copy.empty())
        return {};
    std::string harm;
    const Run check = Scan(first.Copy, true);
    if (!check.Outcome.Result)
        return "the copy is not read";
    std::set<FindingCode> before = ErrorCodes(first.Outcome.Findings);
    before.insert(sent.begin(), sent.end());
    // The copy's mending of decimal commas (every second delimiter of a 126, 128 or 314 made a
    // point, once a Global section's surplus suggests them) changes the reals' text with or
    // without repair; after a mutation that breaks the Global section it joins reals that had
    // points already, which the entity checks then find. That is the mending's doing, not
    // repair's: those codes are not counted here.
    const bool commasMended = first.Outcome.Findings.Count(FindingCode::CommaDecimal) > 0;
    for (const FindingCode code : ErrorCodes(check.Outcome.Findings)) {
        if (!before.count(code) && !(commasMended && IsEntityCode(code)))
            harm += " new " + std::string(CodeName(code));
    }
    for (std::size_t i = 0; i < kFindingCodeCount; ++i) {
        const auto code = static_cast<FindingCode>(i);
        if (check.Outcome.Repairs.Count(code) > 0)
            harm += " again " + std::string(CodeName(code));
    }

    // Every line with a section letter keeps its columns 1-72, wherever it went, unless a
    // reported repair changed it.
    std::set<std::uint64_t> changed;
    bool globalWritten = false;
    for (const Finding& repair : first.Outcome.Repairs.All()) {
        changed.insert(repair.Line);
        globalWritten = globalWritten || repair.Code == FindingCode::GlobalHollerith;
    }
    const auto normal = [](std::string text) {
        std::replace(text.begin(), text.end(), ',', '.');
        std::replace(text.begin(), text.end(), '\t', ' ');
        text.resize(72, ' ');
        return text;
    };
    std::multiset<std::string> copy;
    for (const std::string& line : testing::SplitFileLines(first.Copy))
        copy.insert(normal(line.substr(0, 72)));
    std::uint64_t number = 0;
    for (const std::string& line : testing::SplitFileLines(bytes)) {
        ++number;
        if (changed.count(number) || line.size() <= 72 ||
            std::string_view("SGDPT").find(line[72]) == std::string_view::npos ||
            (line[72] == 'G' && globalWritten))
            continue;
        const auto at = copy.find(normal(line.substr(0, 72)));
        if (at == copy.end()) {
            harm += " line " + std::to_string(number) + " lost or changed";
            break;
        }
        copy.erase(at);
    }
    return harm;
}

std::size_t FromEnvironment(const char* name, std::size_t otherwise)
{
    const char* text = std::getenv(name);
    return text ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : otherwise;
}

TEST(RepairMutants, RepairNeverHarms)
{
    std::vector<std::string> files;
    std::vector<std::set<FindingCode>> sent; // each file's own error codes
    for (const auto& path : testing::CorpusFiles()) {
        std::string bytes = ReadBytes(path.string());
        if (bytes.size() > 64 * 1024)
            continue;
        sent.push_back(ErrorCodes(Scan(bytes, true).Outcome.Findings));
        files.push_back(std::move(bytes));
    }
    if (files.empty())
        GTEST_SKIP() << "no corpus of real IGES files beside the repository";
    const std::size_t mutants = FromEnvironment("BREVANTIX_MUTANTS", 300);
    std::mt19937 random(static_cast<std::uint32_t>(FromEnvironment("BREVANTIX_MUTANT_SEED", 27)));
    std::map<std::string, std::size_t> harmed;
    std::size_t harmful = 0;
    for (std::size_t i = 0; i < mutants; ++i) {
        const std::size_t f =
            std::uniform_int_distribution<std::size_t>(0, files.size() - 1)(random);
        const auto m =
            static_cast<Mutation>(std::uniform_int_distribution<int>(0, kMutations - 1)(random));
        std::string where;
        const std::string mutant = Mutate(files[f], m, random, where);
        const std::string harm = Harm(mutant, sent[f]);
        if (harm.empty())
            continue;
        ++harmful;
        // To look at them: BREVANTIX_MUTANT_DUMP=<folder>.
        if (const char* dump = std::getenv("BREVANTIX_MUTANT_DUMP"))
            WriteBytes(std::string(dump) + "/mutant" + std::to_string(i) + ".igs", mutant);
        ++harmed[MutationName(m)];
        ADD_FAILURE() << "mutant " << i << " (" << MutationName(m) << ", file " << f << ", "
                      << where << "):" << harm;
    }
    std::cout << harmful << " of " << mutants << " mutants harmed by repair\n";
    for (const auto& [name, count] : harmed)
        std::cout << "  " << name << ": " << count << "\n";
}

} // namespace
} // namespace engine
