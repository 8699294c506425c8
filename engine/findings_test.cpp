#include "engine/findings.h"
#include "engine/saturating.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace engine {
namespace {

Finding At(FindingCode code, std::uint64_t line, std::string value = {})
{
    Finding finding{code, line, 0, {}};
    if (!value.empty())
        finding.Values.push_back(std::move(value));
    return finding;
}

std::vector<std::uint64_t> LinesOf(std::span<const Finding> findings)
{
    std::vector<std::uint64_t> lines;
    for (const auto& finding : findings)
        lines.push_back(finding.Line);
    return lines;
}

std::vector<std::uint64_t> Range(std::uint64_t first, std::uint64_t last)
{
    std::vector<std::uint64_t> lines;
    for (auto line = first; line <= last; ++line)
        lines.push_back(line);
    return lines;
}

TEST(FindingCodes, NamesAreTheStableIdentifiersInTheirOrder)
{
    const std::vector<std::string_view> expected = {
        "lf-line-ends",           "no-section-letter", "line-too-long",     "entity-type-unknown",
        "global-parameter-count", "scan-stopped",      "comma-decimal",     "start-missing",
        "section-order",          "after-terminate",   "terminate-missing", "terminate-count",
        "sequence-number",        "directory-odd",     "directory-type",    "directory-pointer",
        "parameter-back-pointer", "parameter-type",    "global-hollerith",  "global-value",
        "status-number",          "short-line",        "control-character",
    };
    ASSERT_EQ(expected.size(), kFindingCodeCount);
    for (std::size_t i = 0; i < kFindingCodeCount; ++i) {
        const auto code = static_cast<FindingCode>(i);
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(CodeName(code), expected[i]);
        EXPECT_EQ(CodeFromName(expected[i]), code);
    }
    EXPECT_EQ(CodeFromName(""), std::nullopt);
    EXPECT_EQ(CodeFromName("Line-Too-Long"), std::nullopt);
    EXPECT_EQ(CodeFromName("line-too-long "), std::nullopt);
}

TEST(FindingCodes, SeverityFollowsTheKindOfFault)
{
    struct Case
    {
        FindingCode code;
        Severity severity;
        std::string_view name;
    };
    const Case cases[] = {
        {FindingCode::LfLineEnds, Severity::Notice, "notice"},
        {FindingCode::LineTooLong, Severity::Error, "error"},
        {FindingCode::CommaDecimal, Severity::Notice, "notice"},
        {FindingCode::TerminateCount, Severity::Error, "error"},
        {FindingCode::ParameterBackPointer, Severity::Error, "error"},
        {FindingCode::GlobalHollerith, Severity::Error, "error"},
        {FindingCode::GlobalValue, Severity::Warning, "warning"},
        {FindingCode::StatusNumber, Severity::Warning, "warning"},
        {FindingCode::ShortLine, Severity::Notice, "notice"},
        {FindingCode::ControlCharacter, Severity::Warning, "warning"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CodeName(c.code));
        EXPECT_EQ(SeverityOf(c.code), c.severity);
        EXPECT_EQ(SeverityName(SeverityOf(c.code)), c.name);
    }
}

TEST(FindingList, KeepsTheFirstHundredOfManyAndCountsThemAll)
{
    FindingList list;
    for (std::uint64_t line = 1; line <= 100'000; ++line)
        list.Add(At(FindingCode::SequenceNumber, line, std::to_string(line)));
    EXPECT_EQ(list.Count(FindingCode::SequenceNumber), 100'000u);
    EXPECT_EQ(LinesOf(list.Kept(FindingCode::SequenceNumber)), Range(1, 100));
    EXPECT_EQ(list.Kept(FindingCode::SequenceNumber).back().Values,
              std::vector<std::string>{"100"});
    EXPECT_EQ(list.Count(FindingCode::ShortLine), 0u);
    EXPECT_TRUE(list.Kept(FindingCode::ShortLine).empty());
}

TEST(FindingList, KeepsTheFirstByLineWhateverTheOrderOfArrival)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint64_t> arrival;
    };
    std::vector<std::uint64_t> descending;
    for (std::uint64_t line = 100'000; line >= 1; --line)
        descending.push_back(line);
    std::vector<std::uint64_t> interleaved;
    for (std::uint64_t i = 0; i < 50'000; ++i) {
        interleaved.push_back(100'000 - i);
        interleaved.push_back(i + 1);
    }
    // Findings of the end of a file arrive first, the rest after them.
    std::vector<std::uint64_t> endFirst = Range(99'001, 100'000);
    for (auto line : Range(1, 99'000))
        endFirst.push_back(line);
    const Case cases[] = {
        {"descending", descending},
        {"interleaved", interleaved},
        {"end first", endFirst},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FindingList list;
        for (auto line : c.arrival)
            list.Add(At(FindingCode::DirectoryPointer, line));
        EXPECT_EQ(list.Count(FindingCode::DirectoryPointer), 100'000u);
        EXPECT_EQ(LinesOf(list.Kept(FindingCode::DirectoryPointer)), Range(1, 100));
    }
}

TEST(FindingList, WholeFileFindingsComeFirstAndEqualLinesKeepTheirArrivalOrder)
{
    FindingList list(3);
    list.Add(At(FindingCode::TerminateCount, 9, "a"));
    list.Add(At(FindingCode::TerminateCount, 9, "b"));
    list.Add(At(FindingCode::TerminateCount, 0, "whole"));
    list.Add(At(FindingCode::TerminateCount, 9, "c"));
    list.Add(At(FindingCode::TerminateCount, 4, "d"));

    std::vector<std::string> values;
    for (const auto& finding : list.Kept(FindingCode::TerminateCount))
        values.push_back(finding.Values.at(0));
    EXPECT_EQ(values, (std::vector<std::string>{"whole", "d", "a"}));
    EXPECT_EQ(list.Count(FindingCode::TerminateCount), 5u);
}

TEST(FindingList, ZeroKeepsEveryFinding)
{
    FindingList list(0);
    for (std::uint64_t line = 1000; line >= 1; --line)
        list.Add(At(FindingCode::ShortLine, line));
    EXPECT_EQ(list.Count(FindingCode::ShortLine), 1000u);
    EXPECT_EQ(LinesOf(list.Kept(FindingCode::ShortLine)), Range(1, 1000));
    EXPECT_TRUE(list.Keeps(FindingCode::ShortLine, 5000));
}

TEST(FindingList, KeepsAnswersWhetherAddWouldKeep)
{
    FindingList list(2);
    EXPECT_TRUE(list.Keeps(FindingCode::ShortLine, 50));
    list.Add(At(FindingCode::ShortLine, 10));
    list.Add(At(FindingCode::ShortLine, 20));
    EXPECT_TRUE(list.Keeps(FindingCode::ShortLine, 19));
    EXPECT_FALSE(list.Keeps(FindingCode::ShortLine, 20)); // after the kept one of the same line
    EXPECT_FALSE(list.Keeps(FindingCode::ShortLine, 21));
    EXPECT_TRUE(list.Keeps(FindingCode::ControlCharacter, 21)); // each code on its own

    list.CountOnly(FindingCode::ShortLine, 40);
    EXPECT_EQ(list.Count(FindingCode::ShortLine), 42u);
    EXPECT_EQ(LinesOf(list.Kept(FindingCode::ShortLine)), (std::vector<std::uint64_t>{10, 20}));
}

TEST(FindingList, CountStopsAtItsMaximum)
{
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    FindingList list;
    list.CountOnly(FindingCode::ParameterBackPointer, kMax - 1);
    list.Add(At(FindingCode::ParameterBackPointer, 1));
    list.Add(At(FindingCode::ParameterBackPointer, 2));
    list.CountOnly(FindingCode::ParameterBackPointer, 5);
    EXPECT_EQ(list.Count(FindingCode::ParameterBackPointer), kMax);
    EXPECT_EQ(list.Kept(FindingCode::ParameterBackPointer).size(), 2u);
}

TEST(FindingList, AllIsInLineOrderThenCodeOrder)
{
    FindingList list;
    list.Add(At(FindingCode::ControlCharacter, 7));
    list.Add(At(FindingCode::ShortLine, 7));
    list.Add(At(FindingCode::SequenceNumber, 7));
    list.Add(At(FindingCode::TerminateMissing, 0));
    list.Add(At(FindingCode::ShortLine, 3));
    list.Add(At(FindingCode::LfLineEnds, 0));
    list.Add(At(FindingCode::SequenceNumber, 3));

    std::vector<std::pair<std::uint64_t, FindingCode>> order;
    for (const auto& finding : list.All())
        order.emplace_back(finding.Line, finding.Code);
    const std::vector<std::pair<std::uint64_t, FindingCode>> expected = {
        {0, FindingCode::LfLineEnds},       {0, FindingCode::TerminateMissing},
        {3, FindingCode::SequenceNumber},   {3, FindingCode::ShortLine},
        {7, FindingCode::SequenceNumber},   {7, FindingCode::ShortLine},
        {7, FindingCode::ControlCharacter},
    };
    EXPECT_EQ(order, expected);
}

TEST(FindingList, HasErrorOnlyForErrorCodes)
{
    FindingList list;
    EXPECT_FALSE(list.HasError());
    list.Add(At(FindingCode::LfLineEnds, 0));
    list.Add(At(FindingCode::GlobalValue, 4));
    list.Add(At(FindingCode::ShortLine, 5));
    EXPECT_FALSE(list.HasError());

    FindingList one(1);
    one.Add(At(FindingCode::ShortLine, 1));
    one.CountOnly(FindingCode::AfterTerminate);
    EXPECT_TRUE(one.HasError()); // counted, though none is kept
}

TEST(Saturating, StopsAtTheLargestValue)
{
    std::uint8_t small = 254;
    SaturatingIncrement(small);
    EXPECT_EQ(small, 255);
    SaturatingIncrement(small);
    EXPECT_EQ(small, 255);

    std::int32_t count = std::numeric_limits<std::int32_t>::max() - 2;
    SaturatingAdd(count, 2);
    EXPECT_EQ(count, std::numeric_limits<std::int32_t>::max());
    SaturatingAdd(count, 1);
    EXPECT_EQ(count, std::numeric_limits<std::int32_t>::max());

    std::uint64_t big = 10;
    SaturatingAdd(big, std::numeric_limits<std::uint64_t>::max() - 5);
    EXPECT_EQ(big, std::numeric_limits<std::uint64_t>::max());
}

} // namespace
} // namespace engine
