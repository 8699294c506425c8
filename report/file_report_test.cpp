/*
 * Checks the verdict and failure text that CheckOfScan gives for outcomes built by hand, the two
 * report forms, and the message for a report that could not be saved. Both parameterised suites
 * name their cases through the Name field and PrintTo, so a failing case shows by name. The
 * neutral table fixes the exact texts the expectations compare against. The French table checks
 * that the wording follows the table it is given.
 */
#include "report/file_report.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

namespace report {
namespace {

using engine::WholeFileResult;
using engine::WholeFileStatus;

// A scan's outcome built by hand: every case of the verdict in turn.
struct OutcomeCase
{
    // Used both as the suffix of the test's name and by PrintTo.
    const char* Name;
    // Fills a fresh outcome and state, which the test then hands to CheckOfScan.
    std::function<void(engine::ScanOutcome&, engine::AnalysisState&)> Make;
    bool Strict;
    Verdict Expected;
    // The neutral failure text expected; empty for sound and faulty files.
    const char* Failure;
};

// Lets the test framework print a case by its name instead of its bytes.
void PrintTo(const OutcomeCase& c, std::ostream* out)
{
    *out << c.Name;
}

// A file read to its end, its copy named: a sound file until a case adds a fault.
void ReadToItsEnd(engine::ScanOutcome& outcome, engine::AnalysisState&)
{
    // A default record, whose stop line the sound case expects to be 0, and a copy name: together
    // they make the scan count as having gone ahead.
    outcome.Result.emplace();
    outcome.CopyPath = "a_Modi.igs";
    outcome.BackupPath = "a.back";
}

engine::Finding FindingOf(engine::FindingCode code)
{
    return {code, 12, 3, {"1", "x"}, engine::FindingDetail::None};
}

class CheckOfScanCase : public ::testing::TestWithParam<OutcomeCase>
{
};

TEST_P(CheckOfScanCase, VerdictAndFailureAsTheCheckerTellsThem)
{
    const OutcomeCase& c = GetParam();
    engine::ScanOutcome outcome;
    engine::AnalysisState state;
    c.Make(outcome, state);
    // The stored Status and Failure are checked, then both are recomputed from the check, so the
    // two paths must agree.
    const FileCheck check = CheckOfScan("a.igs", outcome, state, c.Strict);
    EXPECT_EQ(check.Path, "a.igs");
    EXPECT_EQ(check.Status, c.Expected);
    EXPECT_EQ(check.Failure, c.Failure);
    EXPECT_EQ(VerdictOf(check, c.Strict), c.Expected);
    EXPECT_EQ(FailureOf(check), c.Failure);
}

INSTANTIATE_TEST_SUITE_P(
    EachVerdict, CheckOfScanCase,
    ::testing::Values(
        OutcomeCase{"Sound", ReadToItsEnd, false, Verdict::Sound, ""},
        OutcomeCase{"TallyFault",
                    [](engine::ScanOutcome& o, engine::AnalysisState& s) {
                        ReadToItsEnd(o, s);
                        // One fault in the tally is enough for Faulty, even with no findings.
                        engine::CountFault(s.ErrorTally, engine::ErrorSlot::LineTooLong);
                    },
                    false, Verdict::Faulty, ""},
        OutcomeCase{"ErrorFinding",
                    [](engine::ScanOutcome& o, engine::AnalysisState& s) {
                        ReadToItsEnd(o, s);
                        // SectionOrder is expected to be an error finding, so the file is Faulty
                        // without strict.
                        o.Findings.Add(FindingOf(engine::FindingCode::SectionOrder));
                    },
                    false, Verdict::Faulty, ""},
        OutcomeCase{"WarningFinding",
                    [](engine::ScanOutcome& o, engine::AnalysisState& s) {
                        ReadToItsEnd(o, s);
                        // StatusNumber is expected to be a warning: Sound here, Faulty in the
                        // strict case that follows.
                        o.Findings.Add(FindingOf(engine::FindingCode::StatusNumber));
                    },
                    false, Verdict::Sound, ""},
        OutcomeCase{"WarningFindingStrict",
                    [](engine::ScanOutcome& o, engine::AnalysisState& s) {
                        ReadToItsEnd(o, s);
                        o.Findings.Add(FindingOf(engine::FindingCode::StatusNumber));
                    },
                    true, Verdict::Faulty, ""},
        OutcomeCase{"NoticeFindingStrict",
                    [](engine::ScanOutcome& o, engine::AnalysisState& s) {
                        ReadToItsEnd(o, s);
                        // ShortLine is expected to be a notice, which leaves the file Sound even
                        // when strict.
                        o.Findings.Add(FindingOf(engine::FindingCode::ShortLine));
                    },
                    true, Verdict::Sound, ""},
        OutcomeCase{"StoppedEarly",
                    [](engine::ScanOutcome& o, engine::AnalysisState& s) {
                        ReadToItsEnd(o, s);
                        o.Result->StoppedAtLine = 7;
                        o.Result->Stop.Status = engine::ScanStatus::NegativeEntityType;
                    },
                    false, Verdict::Failed,
                    "a.igs:7: the scan stopped early: negative entity type number"},
        OutcomeCase{"FailedAfterTheReading",
                    [](engine::ScanOutcome& o, engine::AnalysisState& s) {
                        ReadToItsEnd(o, s);
                        // A failure after the reading makes the verdict Failed although the file
                        // was read. Its text already names both paths.
                        o.Problem = {engine::ScanStatus::CannotRenameToBackup,
                                     0,
                                     "a.igs",
                                     "a.back",
                                     {engine::SystemErrorKind::NameTaken, 17}};
                    },
                    false, Verdict::Failed,
                    "cannot rename a.igs to a.back: a file of that name already exists"},
        OutcomeCase{"NoOrdinaryFile",
                    [](engine::ScanOutcome& o, engine::AnalysisState&) { o.Result.emplace(); },
                    false, Verdict::NotAnalysed, "a.igs: no such ordinary file"},
        OutcomeCase{"NoRecord", [](engine::ScanOutcome&, engine::AnalysisState&) {}, false,
                    Verdict::NotAnalysed, "a.igs: the scan returned no record"}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST(ReportOf, AFileThatWasNotReadHasAJsonLineAndNoTree)
{
    engine::ScanOutcome outcome;
    // A record without a copy name: the file was not read.
    outcome.Result.emplace();
    const FileCheck check = CheckOfScan("gone.igs", outcome, {});
    const TextLookup texts = TableOf(ui_text::Language::Neutral);
    EXPECT_FALSE(HasAnalysisTree(check));
    // A file that was not read has no tree, but it still has a JSON line.
    EXPECT_EQ(ReportOf(check, ReportForm::Text, texts), "");
    const std::string json = ReportOf(check, ReportForm::Json, texts);
    ASSERT_FALSE(json.empty());
    // The first newline is the last character, so the line holds exactly one newline, at its end.
    EXPECT_EQ(json.find('\n'), json.size() - 1);
    const auto parsed = nlohmann::json::parse(json);
    EXPECT_EQ(parsed["status"], "not-analysed");
    EXPECT_EQ(parsed["failure"], "gone.igs: no such ordinary file");
}

TEST(ReportOf, FindingsAreWordedInTheLanguageOfTheTexts)
{
    engine::ScanOutcome outcome;
    engine::AnalysisState state;
    ReadToItsEnd(outcome, state);
    outcome.Findings.Add(FindingOf(engine::FindingCode::StatusNumber));
    const FileCheck check = CheckOfScan("a.igs", outcome, state);
    std::string messages[2];
    std::size_t i = 0;
    // The same check is reported in two languages. Each JSON message must match the wording of
    // that table and appear in the text tree.
    for (const auto language : {ui_text::Language::Neutral, ui_text::Language::French}) {
        const TextLookup texts = TableOf(language);
        const auto parsed = nlohmann::json::parse(ReportOf(check, ReportForm::Json, texts));
        ASSERT_EQ(parsed["findings"].size(), 1u);
        messages[i] = parsed["findings"][0]["message"];
        EXPECT_EQ(messages[i], WordFindingsWith(texts)(check.Outcome.Findings.All().front()));
        const std::string tree = ReportOf(check, ReportForm::Text, texts);
        EXPECT_NE(tree.find(messages[i]), std::string::npos) << tree;
        EXPECT_EQ(tree.back(), '\n');
        ++i;
    }
    // The two languages must word the warning differently, or the loop would not show that the
    // wording follows the table.
    EXPECT_NE(messages[0], messages[1]);
}

struct SaveFailureCase
{
    const char* Name;
    WholeFileResult Result;
    const char* Step; // the second line without its full stop
};

void PrintTo(const SaveFailureCase& c, std::ostream* out)
{
    *out << c.Name;
}

class SaveFailure : public ::testing::TestWithParam<SaveFailureCase>
{
};

TEST_P(SaveFailure, NamesTheFileAndTheSystemsAnswer)
{
    const SaveFailureCase& c = GetParam();
    // The neutral table, with the path taken as it stands.
    const auto message =
        SaveFailureMessage("/d/r.json", c.Result, TableOf(ui_text::Language::Neutral));
    ASSERT_TRUE(message.has_value());
    // The head line, the step with a full stop, an empty line, then the advice, all separated by
    // CR LF.
    EXPECT_EQ(*message, std::string("The report could not be saved as /d/r.json:\r\n") + c.Step +
                            ".\r\n\r\nCheck that the file and its folder can be read and written.");
}

const engine::SystemError kNoSpace{engine::SystemErrorKind::NoSpace, 28};
const engine::SystemError kDenied{engine::SystemErrorKind::PermissionDenied, 13};

INSTANTIATE_TEST_SUITE_P(
    EachStep, SaveFailure,
    ::testing::Values(
        SaveFailureCase{"Examine",
                        {WholeFileStatus::CannotExamine, "/d/r.json", "", kDenied},
                        "cannot examine /d/r.json: permission denied"},
        SaveFailureCase{"NotOrdinary",
                        {WholeFileStatus::NotOrdinaryFile, "/d/r.json", "", {}},
                        "/d/r.json is not an ordinary file"},
        SaveFailureCase{"Create",
                        {WholeFileStatus::CannotCreate, "/d/r.json", "", kDenied},
                        "cannot create /d/r.json: permission denied"},
        SaveFailureCase{"Write",
                        {WholeFileStatus::CannotWrite, "/d/r.json~a1b2c3", "", kNoSpace},
                        "cannot write /d/r.json~a1b2c3: no space left on the device"},
        SaveFailureCase{"Rename",
                        {WholeFileStatus::CannotRename,
                         "/d/r.json~a1b2c3",
                         "/d/r.json",
                         {engine::SystemErrorKind::Other, 4711}},
                        "cannot rename /d/r.json~a1b2c3 to /d/r.json: system error 4711"}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST(SaveFailureMessage, FrenchNamesAndNothingWithoutAFailureOrATable)
{
    const WholeFileResult failure{WholeFileStatus::CannotCreate, "/d/\xE9t\xE9.json", "", kDenied};
    // Turns each byte of 0x80 or more into a two-byte UTF-8 sequence, for example 0xFF into 0xC3
    // 0xBF. Lower bytes pass through as they are.
    const NameText latin1 = [](std::string_view name) {
        std::string text;
        for (const char c : name) {
            if (static_cast<unsigned char>(c) < 0x80) {
                text += c;
            } else {
                text += static_cast<char>(0xC0 | (static_cast<unsigned char>(c) >> 6));
                text += static_cast<char>(0x80 | (static_cast<unsigned char>(c) & 0x3F));
            }
        }
        return text;
    };
    // The French table, with the path converted by `latin1` in both the head and the step.
    EXPECT_EQ(SaveFailureMessage("/d/\xE9t\xE9.json", failure, TableOf(ui_text::Language::French),
                                 latin1),
              "Le rapport n'a pas pu \xC3\xAAtre enregistr\xC3\xA9 sous /d/\xC3\xA9t\xC3\xA9.json "
              ":\r\nimpossible de cr\xC3\xA9"
              "er /d/\xC3\xA9t\xC3\xA9.json : permission refus\xC3\xA9"
              "e.\r\n\r\nV\xC3\xA9rifiez que le fichier et son dossier peuvent \xC3\xAAtre lus et "
              "\xC3\xA9"
              "crits.");
    // A default-constructed result is expected to give no message.
    EXPECT_EQ(
        SaveFailureMessage("/d/r.json", WholeFileResult{}, TableOf(ui_text::Language::Neutral)),
        std::nullopt);
    // A table that has no text at all gives no message either, even for a real failure.
    const TextLookup empty = [](std::int32_t) -> std::optional<std::string> { return {}; };
    EXPECT_EQ(SaveFailureMessage("/d/r.json", failure, empty), std::nullopt);
}

} // namespace
} // namespace report
