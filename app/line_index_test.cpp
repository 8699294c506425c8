#include "app/line_index.h"
#include "app/test_support.h"
#include "engine/scan/scan.h"
#include "engine/testing/fake_disk.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace app {
namespace {

using engine::testing::DiskCall;
using engine::testing::FailingDisk;
using testing_support::WaitUntil;

constexpr std::uint64_t kAll = 1000000;

// Reads every line through a fresh index with `steps`.
std::vector<std::string> AllLines(const std::string& path, LineEndRule rule, LineIndexSteps steps,
                                  std::optional<std::uint64_t>* count = nullptr)
{
    LineIndex index(path, rule, nullptr, steps);
    index.Request(kAll);
    EXPECT_TRUE(WaitUntil([&index] { return index.Finished(); }));
    EXPECT_EQ(index.Failure(), engine::SystemError{});
    if (count)
        *count = index.LineCount();
    engine::SystemError error;
    const auto lines = index.ReadLines(1, kAll, 1000, error);
    EXPECT_TRUE(lines) << error;
    std::vector<std::string> texts;
    if (lines) {
        for (std::size_t i = 0; i < lines->size(); ++i) {
            EXPECT_EQ((*lines)[i].Number, i + 1);
            EXPECT_FALSE((*lines)[i].Cut);
            texts.push_back((*lines)[i].Bytes);
        }
    }
    // Each line read on its own, from the nearest line start the index kept.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto one = index.ReadLines(i + 1, 1, 1000, error);
        EXPECT_TRUE(one && one->size() == 1 && one->front().Bytes == texts[i]) << "line " << i + 1;
    }
    return texts;
}

struct LineCase
{
    const char* Name;
    LineEndRule Rule;
    std::string Bytes;
    std::vector<std::string> Lines;
};

// The scan's line rules, each read with the index's usual steps and with steps so small that
// every line end falls on a piece's edge somewhere (a CR at the end of one piece and its LF at
// the start of the next) and nearly every line start is kept.
TEST(LineIndexTest, LinesEndAsTheScanReadsThem)
{
    using R = LineEndRule;
    const LineCase cases[] = {
        {"CR LF", R::CarriageReturn, "S1\r\nG2\r\nT3\r\n", {"S1", "G2", "T3"}},
        {"CR alone", R::CarriageReturn, "S1\rG2\rT3", {"S1", "G2", "T3"}},
        {"LF file", R::LineFeed, "S1\nG2\nT3\n", {"S1", "G2", "T3"}},
        {"LF inside a CR file", R::CarriageReturn, "S1\nx\rG2\r\n", {"S1\nx", "G2"}},
        {"LF before CR", R::CarriageReturn, "S1\n\rG2", {"S1\n", "G2"}},
        {"CR in an LF file", R::LineFeed, "S1\rx\nG2", {"S1\rx", "G2"}},
        {"empty lines", R::CarriageReturn, "\r\r\nA\r\r", {"", "", "A", ""}},
        {"empty lines, LF", R::LineFeed, "\n\nA\n", {"", "", "A"}},
        {"NUL bytes",
         R::CarriageReturn,
         std::string("A\0B\r\0\r", 6),
         {std::string("A\0B", 3), std::string(1, '\0')}},
        {"bytes above 127", R::CarriageReturn, "\xE9t\xE9\r\xFF", {"\xE9t\xE9", "\xFF"}},
        {"no line end at all", R::CarriageReturn, "ABC", {"ABC"}},
        {"one line end", R::CarriageReturn, "\r\n", {""}},
        {"empty file", R::CarriageReturn, "", {}},
    };
    testing::TempFolder folder;
    const LineIndexSteps tiny[] = {{1, 1, 1}, {2, 3, 2}, {3, 2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto path = folder / "lines.igs";
        testing::WriteBytes(path, c.Bytes);
        std::optional<std::uint64_t> count;
        EXPECT_EQ(AllLines(path, c.Rule, {}, &count), c.Lines);
        EXPECT_EQ(count, c.Lines.size());
        for (const auto& steps : tiny) {
            SCOPED_TRACE(::testing::Message() << "steps " << steps.LinesPerMark << "/"
                                              << steps.BytesPerMark << "/" << steps.PieceSize);
            EXPECT_EQ(AllLines(path, c.Rule, steps), c.Lines);
        }
    }
}

// A file many times the index's steps: any line is found from the nearest start kept, the
// index keeps few starts, and finds only as many lines as were asked for.
TEST(LineIndexTest, FileLargerThanTheStepsIsIndexedSparselyAndOnlyAsFarAsAsked)
{
    testing::TempFolder folder;
    std::string bytes;
    std::vector<std::string> expected;
    for (int i = 1; i <= 20000; ++i) {
        std::string line = "line " + std::to_string(i);
        // Now and then an overlong line, and a CR alone in place of CR LF.
        line.resize(i % 997 == 0 ? 5000 : 80, i % 997 == 0 ? 'L' : ' ');
        expected.push_back(line);
        bytes += line + (i % 7 == 0 ? "\r" : "\r\n");
    }
    const auto path = folder / "big.igs";
    testing::WriteBytes(path, bytes);
    const LineIndexSteps steps{64, 4096, 1000};

    LineIndex index(path, LineEndRule::CarriageReturn, nullptr, steps);
    EXPECT_FALSE(index.Knows(1));
    index.Request(150);
    ASSERT_TRUE(WaitUntil([&index] { return index.Knows(150); }));
    engine::SystemError error;
    const auto early = index.ReadLines(149, 2, 200, error);
    ASSERT_TRUE(early) << error;
    ASSERT_EQ(early->size(), 2u);
    EXPECT_EQ(early->at(0), (FileLine{149, expected[148], false}));
    EXPECT_EQ(early->at(1), (FileLine{150, expected[149], false}));
    // The index went no further than a piece beyond what it was asked.
    EXPECT_FALSE(index.Finished());
    EXPECT_LT(index.LinesFound(), 170u);
    // Lines it has not found yet are not read.
    const auto beyond = index.ReadLines(10000, 5, 200, error);
    ASSERT_TRUE(beyond);
    EXPECT_TRUE(beyond->empty());

    index.Request(kAll);
    ASSERT_TRUE(WaitUntil([&index] { return index.Finished(); }));
    EXPECT_EQ(index.LineCount(), 20000u);
    EXPECT_LE(index.MarkCount(), 20000u / 64 + bytes.size() / 4096 + 1);
    EXPECT_GE(index.MarkCount(), 20000u / 64);
    for (const std::uint64_t first : {1ull, 63ull, 64ull, 65ull, 996ull, 9971ull, 19990ull}) {
        SCOPED_TRACE(first);
        const auto lines = index.ReadLines(first, 20, 6000, error);
        ASSERT_TRUE(lines) << error;
        const std::uint64_t expectedCount = std::min<std::uint64_t>(20, 20001 - first);
        ASSERT_EQ(lines->size(), expectedCount);
        for (std::size_t i = 0; i < lines->size(); ++i)
            EXPECT_EQ(
                lines->at(i),
                (FileLine{first + i, expected[static_cast<std::size_t>(first + i - 1)], false}));
    }
}

// An overlong line is one line, cut to what is asked for; reading past a very long one jumps to
// the next line's start that the index kept rather than reading the whole line.
TEST(LineIndexTest, OverlongLinesAreCutAndSkipped)
{
    testing::TempFolder folder;
    const std::string huge(std::size_t{8} << 20, 'X');
    for (const LineEndRule rule : {LineEndRule::CarriageReturn, LineEndRule::LineFeed}) {
        SCOPED_TRACE(rule == LineEndRule::CarriageReturn ? "CR LF" : "LF");
        const std::string end = rule == LineEndRule::CarriageReturn ? "\r\n" : "\n";
        const auto path = folder / "huge.igs";
        testing::WriteBytes(path, "before" + end + huge + end + "after" + end + huge);
        FailingDisk disk;
        LineIndex index(path, rule, &disk);
        index.Request(kAll);
        ASSERT_TRUE(WaitUntil([&index] { return index.Finished(); }));
        EXPECT_EQ(index.LineCount(), 4u);

        engine::SystemError error;
        const int readsBefore = disk.Calls(DiskCall::Read);
        const auto lines = index.ReadLines(1, 4, 100, error);
        ASSERT_TRUE(lines) << error;
        ASSERT_EQ(lines->size(), 4u);
        EXPECT_EQ(lines->at(0), (FileLine{1, "before", false}));
        EXPECT_EQ(lines->at(1), (FileLine{2, std::string(100, 'X'), true}));
        EXPECT_EQ(lines->at(2), (FileLine{3, "after", false}));
        EXPECT_EQ(lines->at(3), (FileLine{4, std::string(100, 'X'), true}));
        // 16 MB of X in pieces of 64 KB would be 256 reads.
        EXPECT_LT(disk.Calls(DiskCall::Read) - readsBefore, 10);
    }
}

// What the index calls a line is what the scan calls one: the scan's findings name lines whose
// text the index reads, in files with each kind of line end.
TEST(LineIndexTest, LinesAreTheScansLines)
{
    testing::TempFolder folder;
    // A card, an overlong card, a line without a section letter.
    const std::string card = std::string(72, ' ') + "S0000001";
    const std::string overlong = std::string(72, 'a') + "G0000001XYZ";
    const std::string noLetter = "no letter here";
    const struct
    {
        const char* Name;
        std::string End;
    } ends[] = {{"CR LF", "\r\n"}, {"CR", "\r"}, {"LF", "\n"}};
    for (const auto& e : ends) {
        SCOPED_TRACE(e.Name);
        std::string bytes;
        for (int i = 0; i < 50; ++i)
            bytes += (i % 10 == 3 ? overlong : i % 10 == 6 ? noLetter : card) + e.End;
        const auto path = folder / "scanned.igs";
        testing::WriteBytes(path, bytes);
        engine::AnalysisState state;
        engine::ScanOptions readOnly;
        readOnly.WriteCopy = false;
        const auto scan = engine::ScanIgesFile(path, state, readOnly);
        ASSERT_TRUE(scan.Result);
        const auto longLines = scan.Findings.Kept(engine::FindingCode::LineTooLong);
        const auto letterless = scan.Findings.Kept(engine::FindingCode::NoSectionLetter);
        ASSERT_EQ(longLines.size(), 5u);
        ASSERT_EQ(letterless.size(), 5u);

        LineIndex index(path, LineEndRuleOf(scan.Findings));
        index.Request(kAll);
        ASSERT_TRUE(WaitUntil([&index] { return index.Finished(); }));
        EXPECT_EQ(index.LineCount(), 50u);
        engine::SystemError error;
        for (const auto& finding : longLines) {
            const auto line = index.ReadLines(finding.Line, 1, 200, error);
            ASSERT_TRUE(line && line->size() == 1) << error;
            EXPECT_EQ(line->front().Bytes, overlong);
            EXPECT_EQ(std::to_string(line->front().Bytes.size()), finding.Values.at(0));
        }
        for (const auto& finding : letterless) {
            const auto line = index.ReadLines(finding.Line, 1, 200, error);
            ASSERT_TRUE(line && line->size() == 1) << error;
            EXPECT_EQ(line->front().Bytes, noLetter);
        }
    }
}

TEST(LineIndexTest, RuleOfTheScan)
{
    engine::FindingList findings;
    EXPECT_EQ(LineEndRuleOf(findings), LineEndRule::CarriageReturn);
    findings.Add({engine::FindingCode::LfLineEnds, 0, 0, {}});
    EXPECT_EQ(LineEndRuleOf(findings), LineEndRule::LineFeed);
}

// A file that can't be opened or read any more: the index says why and reads nothing.
TEST(LineIndexTest, ReadFailuresAreTold)
{
    testing::TempFolder folder;
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += std::string(72, 'x') + "P" + std::to_string(1000000 + i) + "\r\n";
    const auto path = folder / "part.igs";
    testing::WriteBytes(path, bytes);
    const LineIndexSteps steps{64, 4096, 4096};

    const struct
    {
        const char* Name;
        DiskCall Call;
        int Number;
    } indexFailures[] = {
        {"opening", DiskCall::OpenForReading, 1},
        {"the first read", DiskCall::Read, 1},
        {"a later read", DiskCall::Read, 3},
    };
    for (const auto& c : indexFailures) {
        SCOPED_TRACE(c.Name);
        FailingDisk disk;
        const engine::SystemError fire{engine::SystemErrorKind::InputOutput, 5};
        disk.FailAt(c.Call, c.Number, fire);
        LineIndex index(path, LineEndRule::CarriageReturn, &disk, steps);
        index.Request(kAll);
        ASSERT_TRUE(WaitUntil([&index] { return index.Finished(); }));
        EXPECT_EQ(index.Failure(), fire);
        EXPECT_EQ(index.LineCount(), std::nullopt);
        // The lines found before the failure are still read.
        engine::SystemError error;
        const auto lines = index.ReadLines(1, kAll, 100, error);
        ASSERT_TRUE(lines) << error;
        EXPECT_EQ(lines->size(), index.LinesFound());
    }

    const struct
    {
        const char* Name;
        DiskCall Call;
    } readFailures[] = {
        {"opening", DiskCall::OpenForReading},
        {"going to the nearest line start", DiskCall::Seek},
        {"reading", DiskCall::Read},
    };
    for (const auto& c : readFailures) {
        SCOPED_TRACE(c.Name);
        FailingDisk disk;
        LineIndex index(path, LineEndRule::CarriageReturn, &disk, steps);
        index.Request(kAll);
        ASSERT_TRUE(WaitUntil([&index] { return index.Finished(); }));
        ASSERT_EQ(index.LineCount(), 5000u);
        const engine::SystemError pulled{engine::SystemErrorKind::NetworkNameGone, 64};
        disk.FailAt(c.Call, disk.Calls(c.Call) + 1, pulled);
        engine::SystemError error;
        EXPECT_EQ(index.ReadLines(4000, 3, 100, error), std::nullopt);
        EXPECT_EQ(error, pulled);
        // The next read works again.
        const auto lines = index.ReadLines(4000, 3, 100, error);
        ASSERT_TRUE(lines) << error;
        EXPECT_EQ(lines->size(), 3u);
        EXPECT_EQ(lines->front().Bytes, std::string(72, 'x') + "P1003999");
    }
}

// An index that goes while its thread is still reading a large file stops that thread.
TEST(LineIndexTest, GoesWhileItsThreadReads)
{
    testing::TempFolder folder;
    const auto path = folder / "large.igs";
    testing::WriteBytes(path, std::string(std::size_t{32} << 20, '\r'));
    for (int i = 0; i < 3; ++i) {
        LineIndex index(path, LineEndRule::CarriageReturn, nullptr, {4096, 1 << 20, 4096});
        index.Request(kAll);
        WaitUntil([&index] { return index.LinesFound() > 0; });
    }
    SUCCEED();
}

} // namespace
} // namespace app
