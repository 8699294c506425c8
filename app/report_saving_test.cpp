/*
 * Tests the widget-free save helpers against the real text tables. Both languages get the filter
 * list, and further tests check how a name's extension outranks the chosen filter and the proposed
 * name. Writing is tested through the real disk and through a FailingDisk that fails one kind of
 * call at a time. FaultyCheck builds a real FileCheck from a faulty fixture copy, so the saved
 * bytes can be compared with report::ReportOf for the same check.
 */
#include "app/report_saving.h"
#include "app/test_support.h"
#include "engine/testing/fake_disk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace app {
namespace {

using engine::testing::DiskCall;
using engine::testing::FailingDisk;
using report::ReportForm;
using ui_text::Language;
namespace fs = std::filesystem;

TEST(ReportSavingTest, FiltersInBothLanguagesJsonFirst)
{
    for (const Language language : {Language::Neutral, Language::French}) {
        SCOPED_TRACE(static_cast<int>(language));
        const auto filters = ReportDialogFilters(testing::Table(language));
        ASSERT_EQ(filters.size(), 2u);
        EXPECT_EQ(filters[0].Patterns, (std::vector<std::string>{"*.json", "*.jsonl"}));
        EXPECT_EQ(filters[1].Patterns, (std::vector<std::string>{"*.txt"}));
        EXPECT_EQ(QtFilterEntry(filters[0]), "JSON (*.json *.jsonl)");
    }
    EXPECT_EQ(QtFilterEntry(ReportDialogFilters(testing::Table(Language::French))[1]),
              "Texte (*.txt)");
    // A lookup that finds no text yields an empty filter list rather than an error.
    EXPECT_TRUE(ReportDialogFilters([](std::int32_t) { return std::nullopt; }).empty());
}

TEST(ReportSavingTest, TheNamesExtensionWinsOverTheChosenFilter)
{
    const auto filters = ReportDialogFilters(testing::Table(Language::Neutral));
    // Each case is a path, a chosen filter index and the expected form. Extensions match in any
    // case and only in the file name, and only the last extension counts ("r.json.txt" is text).
    // ".jsonx" matches neither filter, and a name without a match falls back to the filter, where
    // 7 gives JSON.
    const struct
    {
        const char* Path;
        std::size_t Filter;
        ReportForm Expected;
    } cases[] = {
        {"/d/r.json", 1, ReportForm::Json},     {"/d/r.JSONL", 1, ReportForm::Json},
        {"/d/r.txt", 0, ReportForm::Text},      {"C:\\d\\R.TXT", 0, ReportForm::Text},
        {"/d/r.json.txt", 0, ReportForm::Text}, {"/d/r", 0, ReportForm::Json},
        {"/d/r", 1, ReportForm::Text},          {"/d/r.xml", 1, ReportForm::Text},
        {"/d/r.xml", 0, ReportForm::Json},      {"/d.txt/r", 0, ReportForm::Json},
        {"/d/r.jsonx", 1, ReportForm::Text},    {"/d/r", 7, ReportForm::Json},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Path << " with filter " << c.Filter);
        EXPECT_EQ(ChosenReportForm(c.Path, c.Filter, filters), c.Expected);
    }
}

TEST(ReportSavingTest, ProposedNameIsTheAnalysedFilesWithJson)
{
    // Only the name's last dot counts, and a dot in the folder is ignored. A name whose only dot
    // is its first character is kept whole. An empty name, from "" or a trailing slash, proposes
    // nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"/d/part.igs", "/d/part.json"},
        {"/d.x/part", "/d.x/part.json"},
        {"part.v2.iges", "part.v2.json"},
        {"C:\\d\\P.IGS", "C:\\d\\P.json"},
        {"/d/.igs", "/d/.igs.json"},
        {"", ""},
        {"/d/", ""},
    };
    for (const auto& [analysed, proposed] : cases) {
        SCOPED_TRACE(analysed);
        EXPECT_EQ(ProposedReportName(analysed), proposed);
    }
}

// A faulty file checked as the desktop program checks it.
report::FileCheck FaultyCheck(const fs::path& folder)
{
    const fs::path file = testing::FaultyCopy(folder);
    engine::AnalysisState state;
    engine::ScanOptions options;
    options.WriteCopy = false;
    auto outcome = engine::ConvertAndScan(file.string(), state, options);
    return report::CheckOfScan(file.string(), std::move(outcome), state);
}

TEST(ReportSavingTest, WritesTheReportInTheChosenForm)
{
    testing::TempFolder folder;
    const report::FileCheck check = FaultyCheck(folder.Path());
    const auto texts = testing::Table(Language::French);
    for (const ReportForm form : {ReportForm::Json, ReportForm::Text}) {
        const std::string target = folder / "report";
        // The older file is longer on purpose: a write that overwrote in place without truncating
        // would leave its tail and fail the comparison.
        testing::WriteBytes(target, "an older, longer report that must go entirely\n");
        EXPECT_EQ(
            SaveReport(engine::SystemDisk(), target, check, form, texts, report::NameAsItStands),
            std::nullopt);
        EXPECT_EQ(testing::ReadBytes(target), report::ReportOf(check, form, texts));
    }
}

// Every failing call of the write: the message names the file and the system's answer, the
// old report stays as it was, and no temporary file is left beside it.
TEST(ReportSavingTest, FailuresAreToldAndLeaveTheOldReport)
{
    // Permission denied with system code 13, given to whichever call each case makes fail.
    const engine::SystemError denied{engine::SystemErrorKind::PermissionDenied, 13};
    const struct
    {
        DiskCall Call;
        const char* Step; // the message's second line up to the temporary file's name
    } cases[] = {
        {DiskCall::Examine, "cannot examine TARGET: permission denied."},
        {DiskCall::CreateNew, "cannot create TARGET: permission denied."},
        {DiskCall::Write, "cannot write TARGET~"},
        {DiskCall::Sync, "cannot write TARGET~"},
        {DiskCall::Close, "cannot write TARGET~"},
        {DiskCall::Rename, "cannot rename TARGET~"},
    };
    testing::TempFolder folder;
    const report::FileCheck check = FaultyCheck(folder.Path());
    const std::string target = folder / "r.json";
    testing::WriteBytes(target, "old report\n");
    const auto before = testing::FilesIn(folder.Path());
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Call));
        FailingDisk disk;
        // Only the first call of the case's kind fails; every other call goes through to the real
        // disk.
        disk.FailAt(c.Call, 1, denied);
        const auto message = SaveReport(disk, target, check, ReportForm::Json,
                                        testing::Table(Language::Neutral), report::NameAsItStands);
        ASSERT_TRUE(message.has_value());
        // TARGET becomes the real path. From Write on, the step names the temporary file, the
        // target followed by "~", so the expected text stops there.
        std::string step = c.Step;
        step.replace(step.find("TARGET"), 6, target);
        const std::string head = "The report could not be saved as " + target + ":\r\n";
        // rfind at position 0 is a starts-with test: the message opens with the head line and then
        // the failing step.
        EXPECT_EQ(message->rfind(head + step, 0), 0u) << *message;
        EXPECT_NE(message->find("permission denied.\r\n\r\nCheck that the file and its folder"),
                  std::string::npos)
            << *message;
        // The folder's files match the listing taken before the save, so the old report remains
        // and no temporary file is left.
        EXPECT_EQ(testing::FilesIn(folder.Path()), before);
    }
}

} // namespace
} // namespace app
