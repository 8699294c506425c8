/*
 * Tests the code table and FindingList: the names and severities of codes, the count and keep
 * rules, file order across codes, exact round trips of stored values, and many findings in several
 * arrival orders checked against a plain model. The model test reaches block splitting, dropping
 * and compaction of the value store through public calls only. A last test checks the saturating
 * counters that Add and CountOnly rely on.
 */
#include "engine/base/saturating.h"
#include "engine/record/findings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace engine {
namespace {

// Builds a finding with column 0 and the None detail; an empty `value` adds no value at all, so
// these findings carry either nothing or one non-empty value.
Finding At(FindingCode code, std::uint64_t line, std::string value = {})
{
    Finding finding{code, line, 0, {}};
    if (!value.empty())
        finding.Values.push_back(std::move(value));
    return finding;
}

std::vector<std::uint64_t> LinesOf(const FindingList::KeptView& findings)
{
    std::vector<std::uint64_t> lines;
    for (const auto& finding : findings)
        lines.push_back(finding.Line);
    return lines;
}

// The lines from `first` to `last`, both included: Range(1, 3) is {1, 2, 3}.
std::vector<std::uint64_t> Range(std::uint64_t first, std::uint64_t last)
{
    std::vector<std::uint64_t> lines;
    for (auto line = first; line <= last; ++line)
        lines.push_back(line);
    return lines;
}

// Checks every name both ways against a list in enum order, then that a name matches only exactly:
// not empty, not in another case, not with a trailing space.
TEST(FindingCodes, NamesAreTheStableIdentifiersInTheirOrder)
{
    const std::vector<std::string_view> expected = {
        "lf-line-ends",
        "no-section-letter",
        "line-too-long",
        "entity-type-unknown",
        "global-parameter-count",
        "scan-stopped",
        "comma-decimal",
        "start-missing",
        "section-order",
        "after-terminate",
        "terminate-missing",
        "terminate-count",
        "sequence-number",
        "directory-odd",
        "directory-type",
        "directory-pointer",
        "parameter-back-pointer",
        "parameter-type",
        "global-hollerith",
        "global-value",
        "status-number",
        "short-line",
        "control-character",
        "parameter-syntax",
        "parameter-unterminated",
        "parameter-column",
        "parameter-count",
        "parameter-surplus",
        "parameter-kind",
        "parameter-pointer",
        "directory-field",
        "directory-value",
        "form-number",
        "spline-values",
        "spline-normal",
        "subordinate-switch",
        "no-line-ends",
    };
    // A change of kFindingCodeCount fails here before any index can go past the expected list.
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

// A sample of codes of each severity, checking both SeverityOf and the name SeverityName gives
// that severity.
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
    // A code never added counts zero and keeps nothing.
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
    // Descending: every arrival goes before all kept lines and pushes out the last one.
    std::vector<std::uint64_t> descending;
    for (std::uint64_t line = 100'000; line >= 1; --line)
        descending.push_back(line);
    // Interleaved: 100 000, 1, 99 999, 2 and so on; the run always holds the least lines seen so
    // far, so the high ones leave as the low ones arrive.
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
    // With 3 kept, 9a and 9b are kept and 0 goes before them. 9c is refused as equal to the last
    // kept line. 4d goes in and pushes out 9b, leaving whole, d, a, with all five counted.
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
    // A limit of 0 keeps all 1000 findings though they arrive descending, each going in front of
    // the others, and Keeps answers yes for any line.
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

    // CountOnly adds to the count without touching the kept lines: 2 added plus 40 gives 42.
    list.CountOnly(FindingCode::ShortLine, 40);
    EXPECT_EQ(list.Count(FindingCode::ShortLine), 42u);
    EXPECT_EQ(LinesOf(list.Kept(FindingCode::ShortLine)), (std::vector<std::uint64_t>{10, 20}));
}

TEST(FindingList, CountStopsAtItsMaximum)
{
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    FindingList list;
    // Starting one below the maximum, the first Add reaches it, and the later Add and CountOnly
    // stay there, while both findings are still kept.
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
    // Notice and warning codes never set HasError; in the second list AfterTerminate, an error
    // code, is only counted, and that is enough.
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

// Findings whose values and fields test the compact storage: every byte value, empty values,
// lengths that take one, two and three bytes to write, more values than a small count holds.
TEST(FindingList, GivesBackExactlyWhatWasAdded)
{
    // A value holding each of the 256 byte values, zero included.
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte)
        everyByte.push_back(static_cast<char>(byte));
    // 70 000 values, more than kManyValues, with every seventh one empty, so the real count is
    // written before them.
    std::vector<std::string> manyValues;
    for (int i = 0; i < 70'000; ++i)
        manyValues.push_back(i % 7 == 0 ? std::string() : std::to_string(i));
    // Exactly 65 535 values: the record's count equals the escape value itself, so the stored
    // count must be written and read as well.
    std::vector<std::string> exactlyAtTheEscape(0xFFFF, "v");
    struct Case
    {
        const char* name;
        Finding finding;
    };
    // Lengths of 127 and 128 bytes are the largest one-byte and the smallest two-byte length; 100
    // 000 takes three bytes.
    const Case cases[] = {
        {"no values", {FindingCode::ShortLine, 5, 0, {}}},
        {"one empty value", {FindingCode::ShortLine, 5, 3, {""}}},
        {"empty values between others",
         {FindingCode::GlobalValue, 2, 9, {"", "a", "", "", "b", ""}}},
        {"every byte", {FindingCode::ControlCharacter, 7, 80, {everyByte, std::string(1, '\0')}}},
        {"a value of 127 and one of 128 bytes",
         {FindingCode::LineTooLong, 1, 0, {std::string(127, 'x'), std::string(128, '\xff')}}},
        {"a value of 100 000 bytes",
         {FindingCode::GlobalParameterCount, 3, 1, {std::string(100'000, 'G')}}},
        {"300 values", {FindingCode::DirectoryPointer, 4, 0, std::vector<std::string>(300, "12")}},
        {"70 000 values", {FindingCode::DirectoryPointer, 4, 0, manyValues}},
        {"65 535 values", {FindingCode::DirectoryPointer, 4, 0, exactlyAtTheEscape}},
        {"largest line and column",
         {FindingCode::SequenceNumber,
          std::numeric_limits<std::uint64_t>::max(),
          std::numeric_limits<std::uint32_t>::max(),
          {"1"}}},
        {"a detail",
         {FindingCode::ParameterBackPointer, 8, 0, {"3", "1", "9"}, FindingDetail::OutsideRange}},
    };
    // Each case runs with all kept, one kept and the default; one finding per code fits under each
    // limit, so every value is kept.
    for (const std::size_t keep : {std::size_t{0}, std::size_t{1}, FindingList::kDefaultKept}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(keep);
            FindingList list(keep);
            // Another code before and after, so that the values lie amid others in the store.
            list.Add({FindingCode::LfLineEnds, 0, 0, {"before"}});
            list.Add(c.finding);
            list.Add({FindingCode::AfterTerminate, 0, 0, {"after", ""}});
            // front, back and the index operator reach the same single record by three paths.
            ASSERT_EQ(list.Kept(c.finding.Code).size(), 1u);
            EXPECT_EQ(list.Kept(c.finding.Code).front(), c.finding);
            EXPECT_EQ(list.Kept(c.finding.Code).back(), c.finding);
            EXPECT_EQ(list.Kept(c.finding.Code)[0], c.finding);
            // The two line-0 findings come first in code order, and the case, on a later line,
            // comes last.
            const std::vector<Finding> all = list.All();
            ASSERT_EQ(all.size(), 3u);
            EXPECT_EQ(all[0], (Finding{FindingCode::LfLineEnds, 0, 0, {"before"}}));
            EXPECT_EQ(all[1], (Finding{FindingCode::AfterTerminate, 0, 0, {"after", ""}}));
            EXPECT_EQ(all[2], c.finding);
        }
    }
}

// What the list must keep, worked out the plain way: per code the findings in a stable sort by
// line, the first `keep` of them; all of them merged by line, then code order.
struct Model
{
    std::array<std::vector<Finding>, kFindingCodeCount> Kept;
    std::vector<Finding> All;
};

// Builds the expected result the slow way. Per code, a stable sort by line keeps arrival order
// among equal lines, then the first `keep` remain. Appending the runs in code order and stable
// sorting by line gives line, then code, then arrival, the order ForEach must follow.
Model Expected(const std::vector<Finding>& arrivals, std::size_t keep)
{
    Model model;
    for (const Finding& finding : arrivals)
        model.Kept[IndexOf(finding.Code)].push_back(finding);
    for (auto& kept : model.Kept) {
        std::stable_sort(kept.begin(), kept.end(),
                         [](const Finding& a, const Finding& b) { return a.Line < b.Line; });
        if (keep != 0 && kept.size() > keep)
            kept.resize(keep);
        model.All.insert(model.All.end(), kept.begin(), kept.end());
    }
    std::stable_sort(model.All.begin(), model.All.end(),
                     [](const Finding& a, const Finding& b) { return a.Line < b.Line; });
    return model;
}

// Many findings in every order of arrival, over the blocks the list keeps them in and through
// the dropping of values no longer kept: each code's findings and all of them come back as the
// plain model keeps them, with their own values.
TEST(FindingList, ManyFindingsInAnyOrderComeBackInFileOrderWithTheirValues)
{
    // 30 000 findings cycle through codes 21, 12 and 15 (ShortLine, SequenceNumber,
    // DirectoryPointer), 10 000 each: at keep 0 or 3000 that fills and splits several blocks of
    // 1024.
    constexpr std::uint64_t kFindings = 30'000;
    std::mt19937_64 random(20240613);
    const auto arrivals = [&](const char* order) {
        std::vector<Finding> findings;
        // The "long values" order writes 200-byte texts instead of 3-byte ones, so at every keep
        // but 0 the dropped bytes pass the threshold and the store is compacted while findings
        // arrive.
        const std::string text(std::string_view(order) == "long values" ? 200 : 3, 'v');
        for (std::uint64_t i = 0; i < kFindings; ++i) {
            const auto code = static_cast<FindingCode>(i % 3 == 0 ? 21 : i % 3 == 1 ? 12 : 15);
            std::uint64_t line = i + 1;
            const std::string_view o(order);
            if (o == "descending" || o == "long values")
                line = kFindings - i;
            else if (o == "random")
                line = random() % 5000; // many equal lines, some of line 0
            else if (o == "end first")
                line = (i + kFindings / 2) % kFindings;
            else if (o == "saw")
                line = (i % 2000) * 10 + i / 2000;
            // Column, detail and the index value differ per finding, so a record read back with
            // another's values or fields would not match the model.
            findings.push_back({code,
                                line,
                                static_cast<std::uint32_t>(i % 80),
                                {std::to_string(i), text + std::to_string(line)},
                                static_cast<FindingDetail>(i % 4)});
        }
        return findings;
    };
    for (const char* order :
         {"ascending", "descending", "random", "end first", "saw", "long values"}) {
        const std::vector<Finding> added = arrivals(order);
        // Keeps of 0 and 3000 hold more than a block per code; keeps of 1 and 100 drop nearly
        // every finding.
        for (const std::size_t keep :
             {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{3000}}) {
            SCOPED_TRACE(order);
            SCOPED_TRACE(keep);
            FindingList list(keep);
            for (const Finding& finding : added)
                list.Add(finding);
            const Model model = Expected(added, keep);
            std::size_t total = 0;
            for (std::size_t index = 0; index < kFindingCodeCount; ++index) {
                const auto code = static_cast<FindingCode>(index);
                const auto kept = list.Kept(code);
                EXPECT_EQ(std::vector<Finding>(kept.begin(), kept.end()), model.Kept[index]);
                EXPECT_EQ(kept.size(), model.Kept[index].size());
                // The count includes every added finding whatever the keep, and is zero for the
                // codes never used.
                EXPECT_EQ(list.Count(code),
                          static_cast<std::uint64_t>(
                              std::count_if(added.begin(), added.end(),
                                            [code](const Finding& f) { return f.Code == code; })));
                total += kept.size();
            }
            EXPECT_EQ(list.KeptTotal(), total);
            EXPECT_EQ(list.All(), model.All);
            // ForEach must visit the same sequence All returns, one call per finding.
            std::size_t visited = 0;
            list.ForEach([&](const Finding& finding) {
                ASSERT_LT(visited, model.All.size());
                EXPECT_EQ(finding, model.All[visited]);
                ++visited;
            });
            EXPECT_EQ(visited, model.All.size());
        }
    }
}

TEST(FindingList, ACopyAndAMovedListHoldTheSameFindings)
{
    // 3000 findings arrive descending with all kept, so the run spans several blocks; the copy and
    // the moved-to list must read back the same findings and count.
    FindingList list(0);
    for (std::uint64_t line = 3000; line >= 1; --line)
        list.Add({FindingCode::StatusNumber, line, 1, {std::to_string(line)}});
    const FindingList copy = list;
    EXPECT_EQ(copy.All(), list.All());
    const std::vector<Finding> before = list.All();
    FindingList moved = std::move(list);
    EXPECT_EQ(moved.All(), before);
    EXPECT_EQ(moved.Count(FindingCode::StatusNumber), 3000u);
}

TEST(Saturating, StopsAtTheLargestValue)
{
    // An 8-bit, a signed 32-bit and a 64-bit counter each stop at their largest value instead of
    // wrapping, including one add that goes far past it.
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
