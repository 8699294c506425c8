// Runs the structure checks over every file of the corpus of real IGES files and checks what
// must hold for any file; prints the count of each code found per file.

#include "engine/checks/structure_checks.h"
#include "engine/testing/checks_test_support.h"
#include "engine/testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace engine {
namespace {

using testing::CorpusFiles;

namespace fs = std::filesystem;

// What a plain look at the lines tells, to compare with the checks' counts.
struct Plain
{
    std::uint64_t shortLines = 0; // lines with a section letter shorter than 80 columns
    bool hasTerminate = false;
    bool compressed = false; // a C in column 73 of the first line
    char firstLetter = '\0'; // the first letter of S, G, D, P or T in column 73
};

Plain LookAt(const std::vector<std::string>& lines)
{
    Plain plain;
    plain.compressed = !lines.empty() && lines[0].size() >= 73 && lines[0][72] == 'C';
    for (const auto& line : lines) {
        const char letter = line.size() >= 73 ? line[72] : '\0';
        if (letter == '\0' || std::string_view("SGDPT").find(letter) == std::string_view::npos)
            continue;
        if (plain.firstLetter == '\0')
            plain.firstLetter = letter;
        plain.shortLines += line.size() < 80;
        plain.hasTerminate = plain.hasTerminate || letter == 'T';
    }
    return plain;
}

TEST(StructureChecksCorpus, EveryRealFileIsCheckedWithinBounds)
{
    const auto files = CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus of real IGES files beside the repository";
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const auto lines = testing::SplitLines(testing::ReadBytes(file.string()));
        FindingList findings;
        StructureChecks checks(findings);
        testing::FeedLines(checks, lines, true);

        std::ostringstream counts;
        for (std::size_t i = 0; i < kFindingCodeCount; ++i) {
            const auto code = static_cast<FindingCode>(i);
            const auto kept = findings.Kept(code);
            EXPECT_LE(kept.size(), findings.KeptPerCode());
            EXPECT_LE(kept.size(), findings.Count(code));
            EXPECT_EQ(kept.empty(), findings.Count(code) == 0);
            EXPECT_TRUE(
                std::is_sorted(kept.begin(), kept.end(),
                               [](const Finding& a, const Finding& b) { return a.Line < b.Line; }));
            for (const auto& finding : kept)
                EXPECT_LE(finding.Line, lines.size()) << CodeName(code);
            if (findings.Count(code) > 0)
                counts << " " << CodeName(code) << ":" << findings.Count(code);
        }

        // Told only the least of each line, the checks find the same.
        EXPECT_EQ(testing::CheckLines(lines, true, testing::Told::Plain),
                  testing::CheckLines(lines, true, testing::Told::Full));

        const Plain plain = LookAt(lines);
        EXPECT_EQ(findings.Count(FindingCode::ShortLine), plain.shortLines);
        EXPECT_EQ(findings.Count(FindingCode::TerminateMissing), plain.hasTerminate ? 0u : 1u);
        EXPECT_EQ(findings.Count(FindingCode::StartMissing),
                  plain.compressed || plain.firstLetter != 'S' ? 1u : 0u);
        std::cout << file.filename().string() << ":" << (counts.str().empty() ? " none" : "")
                  << counts.str() << "\n";
    }
}

} // namespace
} // namespace engine
