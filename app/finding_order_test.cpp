/*
 * Checks FindingOrder against trees built by report::BuildAnalysisTree from a record, an analysis
 * state with three tallied faults and an engine::FindingList. It covers file order, severity
 * order, stepping with wrap-around, editor references and the position text in two languages.
 */
#include "app/finding_order.h"
#include "app/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace app {
namespace {

using engine::FindingCode;
using ui_text::Language;

// A record with faults in the tally and findings outside it, in the tree as both programs
// build it.
std::vector<report::TreeNode> TreeWithFindings(const engine::FindingList& findings,
                                               engine::AnalysisResult record = {})
{
    // Three tallied faults give the tree ErreurDectee nodes, so findings sit under more than one
    // parent and the order must merge them.
    engine::AnalysisState state;
    engine::CountFault(state.ErrorTally, engine::ErrorSlot::MissingLine);
    engine::CountFault(state.ErrorTally, engine::ErrorSlot::LineTooLong);
    engine::CountFault(state.ErrorTally, engine::ErrorSlot::ScanStopped);
    const auto table = testing::Table(Language::Neutral);
    return report::BuildAnalysisTree(record, state, table, &findings,
                                     report::WordFindingsWith(table));
}

std::vector<std::string> KeysInOrder(const FindingOrder& order)
{
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < order.Size(); ++i)
        keys.push_back(order.At(i).Key);
    return keys;
}

// File order, whatever node the tree puts a finding under: by line, the whole file's first, and
// on one line by the order of the codes, as the checker's JSON lists them.
TEST(FindingOrderTest, FindingsInFileOrder)
{
    // Added out of line order, so the expected keys come from the sort alone: by line they fall at
    // 0, 2, 5, 9, 12, 12 and 14.
    engine::FindingList findings;
    findings.Add({FindingCode::NoSectionLetter, 14, 73, {}});
    findings.Add({FindingCode::SequenceNumber, 12, 74, {"9", "8"}});
    findings.Add({FindingCode::LineTooLong, 2, 81, {"81"}});
    findings.Add({FindingCode::TerminateCount, 12, 17, {"12", "D", "14"}});
    findings.Add({FindingCode::LfLineEnds, 0, 0, {}});
    findings.Add({FindingCode::CommaDecimal, 5, 0, {}});
    engine::AnalysisResult record;
    record.StoppedAtLine = 9;
    record.Stop = {.Status = engine::ScanStatus::SequenceNumberOutOfRange, .Line = 9};

    const FindingOrder order(TreeWithFindings(findings, record));
    EXPECT_EQ(KeysInOrder(order), (std::vector<std::string>{
                                      "Findings_lf-line-ends_1",
                                      "ErreurDectee_3_1",
                                      "Findings_comma-decimal_1",
                                      "ErreurDectee_9_Line",
                                      "Findings_terminate-count_1",
                                      "Findings_sequence-number_1",
                                      "ErreurDectee_2_1",
                                  }));
    const report::FindingPlace& stop = order.At(3).Place;
    EXPECT_EQ(stop, (report::FindingPlace{9, 0, "scan-stopped", "sequence number out of range"}));
    EXPECT_EQ(order.At(1).Place, (report::FindingPlace{2, 81, "line-too-long",
                                                       "Line of 81 characters, longer than 80"}));

    // Errors first, notices last, each in file order.
    const FindingOrder bySeverity(TreeWithFindings(findings, record), true);
    std::vector<engine::Severity> severities;
    for (std::size_t i = 0; i < bySeverity.Size(); ++i)
        severities.push_back(SeverityOfCode(bySeverity.At(i).Place.Code).value());
    EXPECT_TRUE(std::is_sorted(severities.begin(), severities.end()));
    EXPECT_EQ(bySeverity.At(bySeverity.Size() - 2).Key, "Findings_lf-line-ends_1");
    EXPECT_EQ(bySeverity.At(bySeverity.Size() - 1).Key, "Findings_comma-decimal_1");
    EXPECT_EQ(bySeverity.Size(), order.Size());
    EXPECT_EQ(SeverityOfCode("lf-line-ends"), engine::Severity::Notice);
    // A repair's code is unknown to the engine and has no severity.
    EXPECT_EQ(SeverityOfCode("repaired-terminate-count"), std::nullopt);

    // The last of seven findings is at 6; nodes without a finding, such as the Findings group,
    // have no position.
    EXPECT_EQ(order.PositionOf("ErreurDectee_2_1"), 6u);
    EXPECT_EQ(order.PositionOf("ErreurDectee_2"), std::nullopt); // the tally's node itself
    EXPECT_EQ(order.PositionOf("Findings"), std::nullopt);
}

TEST(FindingOrderTest, NextAndPreviousGoRound)
{
    engine::FindingList findings;
    for (const std::uint64_t line : {3u, 1u, 2u})
        findings.Add({FindingCode::ShortLine, line, 0, {"70"}});
    const FindingOrder order(TreeWithFindings(findings));
    ASSERT_EQ(order.Size(), 3u);
    const struct
    {
        std::optional<std::size_t> From, Next, Previous;
    } cases[] = {
        {std::nullopt, 0u, 2u}, {0u, 1u, 2u}, {1u, 2u, 0u}, {2u, 0u, 1u}, {7u, 0u, 2u},
    };
    for (const auto& c : cases) {
        // Names the start in failure output, with none for no finding.
        SCOPED_TRACE(c.From ? std::to_string(*c.From) : "none");
        EXPECT_EQ(order.Next(c.From), c.Next);
        EXPECT_EQ(order.Previous(c.From), c.Previous);
    }
    EXPECT_EQ(order.At(0).Place.Line, 1u);

    // With no findings both directions give nothing, whatever the start.
    const FindingOrder none(TreeWithFindings(engine::FindingList{}));
    EXPECT_EQ(none.Size(), 0u);
    EXPECT_EQ(none.Next(std::nullopt), std::nullopt);
    EXPECT_EQ(none.Previous(0u), std::nullopt);
}

TEST(FindingOrderTest, ReferenceInTheFormEditorsRead)
{
    const struct
    {
        report::FindingPlace Place;
        std::string Expected;
    } cases[] = {
        {{14, 73, "no-section-letter", "No section letter"},
         "parts/a b.igs:14:73: no-section-letter: No section letter"},
        {{12, 0, "comma-decimal", "Decimal commas"},
         "parts/a b.igs:12: comma-decimal: Decimal commas"},
        {{0, 0, "lf-line-ends", "Lines end with LF alone"},
         "parts/a b.igs: lf-line-ends: Lines end with LF alone"},
        {{4294967296ull, 4294967295u, "short-line", "Ligne de 70 colonnes"},
         "parts/a b.igs:4294967296:4294967295: short-line: Ligne de 70 colonnes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Expected);
        EXPECT_EQ(FindingReference("parts/a b.igs", c.Place), c.Expected);
    }
}

TEST(FindingOrderTest, PositionInBothLanguages)
{
    // Position 2, counted from 0, is shown as 3; a lookup that finds no text gives nothing.
    EXPECT_EQ(FindingPositionText(2, 17, testing::Table(Language::Neutral)), "Finding 3 of 17");
    EXPECT_EQ(FindingPositionText(0, 1, testing::Table(Language::French)), "Constat 1 sur 1");
    EXPECT_EQ(FindingPositionText(0, 1, [](std::int32_t) { return std::nullopt; }), std::nullopt);
}

} // namespace
} // namespace app
