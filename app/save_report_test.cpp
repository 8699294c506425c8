// File > Save report as… in the main window: what it writes is what the console checker prints
// for the same file, and a file that cannot be written is told and left as it was.

#include "app/release_main.h"
#include "app/report_saving.h"
#include "app/test_window.h"
#include "cli/check.h"
#include "engine/testing/fake_disk.h"

#include <QAction>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace app {
namespace {

using engine::testing::DiskCall;
using engine::testing::FailingDisk;
using testing::MakeTestWindow;
using testing::TestWindow;
using ui_text::Language;
namespace fs = std::filesystem;

QAction* SaveReportAction(const ReleaseMain& window)
{
    return window.findChild<QAction*>(QStringLiteral("mnuSaveReport"));
}

// A copy of the checker's sample with faults: findings of several codes, a tally fault.
fs::path SampleCopy(const fs::path& folder)
{
    const fs::path file = folder / "faults.igs";
    fs::copy_file(fs::path(BREVANTIX_CLI_FIXTURE_DIR) / "faults.igs", file);
    return file;
}

// What brevantix-check prints on its output for `args`, in `language`.
std::string CheckerOutput(const std::vector<std::string>& args, Language language)
{
    std::ostringstream out;
    std::ostringstream err;
    cli::CheckEnvironment environment;
    environment.Language = language;
    cli::RunCheck(args, out, err, environment);
    return out.str();
}

// The file opened by File > Open and by the command line, in both languages: the JSON line and
// the text tree are those of brevantix-check, byte for byte; the name's extension chooses the
// form, or else the filter.
TEST(SaveReportTest, WritesWhatTheCheckerPrintsForTheFile)
{
    for (const Language language : {Language::Neutral, Language::French}) {
        for (const bool fromCommandLine : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << (language == Language::French ? "French" : "neutral")
                         << (fromCommandLine ? ", command line" : ", File > Open"));
            testing::TempFolder folder;
            const fs::path file = SampleCopy(folder.Path());
            TestWindow t = MakeTestWindow(language, fromCommandLine ? file.string() : "");
            ReleaseMain& w = *t.Window;
            QAction* save = SaveReportAction(w);
            ASSERT_NE(save, nullptr);
            EXPECT_EQ(save->isEnabled(), fromCommandLine);
            if (!fromCommandLine)
                w.OpenFile(file.string());
            ASSERT_TRUE(save->isEnabled());

            const std::string json = folder / "r.json";
            const std::string text = folder / "r.TXT";
            const std::string byFilter = folder / "report";
            t.Dialogs->SaveAsAnswers = {SaveChoice{json, 1}, SaveChoice{text, 0},
                                        SaveChoice{byFilter, 1}};
            for (int i = 0; i < 4; ++i) // the fourth is cancelled
                save->trigger();
            ASSERT_EQ(t.Dialogs->Questions.size(), 4u);
            EXPECT_EQ(t.Dialogs->Questions[0].Title,
                      language == Language::French ? "Enregistrer le rapport" : "Save Report");
            EXPECT_EQ(t.Dialogs->Questions[0].InitialName, folder / "faults.json");
            EXPECT_EQ(t.Dialogs->Questions[0].Filters,
                      ReportDialogFilters(testing::Table(language)));
            EXPECT_TRUE(t.Messages->Shown.empty());

            const std::string checkerJson = CheckerOutput({"--json", file.string()}, language);
            const std::string checkerText = CheckerOutput({file.string()}, language);
            // Findings and a tree, so that the comparisons below compare something.
            ASSERT_NE(checkerJson.find("\"findings\":[{"), std::string::npos) << checkerJson;
            ASSERT_GT(std::count(checkerText.begin(), checkerText.end(), '\n'), 20);
            EXPECT_EQ(testing::ReadBytes(json), checkerJson);
            EXPECT_EQ(testing::ReadBytes(text), checkerText);
            EXPECT_EQ(testing::ReadBytes(byFilter), checkerText);
            // The file, its copy, three reports.
            EXPECT_EQ(testing::FilesIn(folder.Path()).size(), 5u);
        }
    }
}

// Enabled while an analysis of a file that was read is on view: not before the first, not for
// a path that names no file; a scan that fails without a record leaves the previous analysis,
// and its report, on view.
TEST(SaveReportTest, EnabledOnlyWhileAnAnalysisIsShown)
{
    testing::TempFolder folder;
    const fs::path sample = SampleCopy(folder.Path());
    const fs::path blocked = testing::CopyFixture("bracket.igs", folder.Path(), "blocked.igs");
    fs::create_directory(folder.Path() / "blocked_Modi.igs");
    TestWindow t = MakeTestWindow(Language::Neutral);
    ReleaseMain& w = *t.Window;
    QAction* save = SaveReportAction(w);
    EXPECT_FALSE(save->isEnabled());
    w.SaveReportCommand();
    EXPECT_TRUE(t.Dialogs->Questions.empty());

    w.OpenFile(sample.string());
    EXPECT_TRUE(save->isEnabled());
    w.OpenFile((folder.Path() / "missing.igs").string());
    EXPECT_FALSE(save->isEnabled());
    w.OpenFile(sample.string());
    w.OpenFile(blocked.string());
    ASSERT_EQ(t.Messages->Shown.size(), 1u);
    EXPECT_TRUE(save->isEnabled());

    const std::string report = folder / "after.json";
    t.Dialogs->SaveAsAnswers = {SaveChoice{report, 0}};
    save->trigger();
    EXPECT_EQ(testing::ReadBytes(report),
              CheckerOutput({"--json", sample.string()}, Language::Neutral));
    // The status line says where it went.
    const QString said = w.findChild<QLabel*>(QStringLiteral("StatusLine"))->text();
    EXPECT_TRUE(said.startsWith("Report saved as ")) << said.toStdString();
    EXPECT_TRUE(said.endsWith("after.json")) << said.toStdString();
}

// Each failing call of the write: a message names the file and the system's answer, the old
// report stays byte for byte, and no temporary file is left.
TEST(SaveReportTest, AFailureIsToldAndTheOldReportStays)
{
    const engine::SystemError noSpace{engine::SystemErrorKind::NoSpace, 28};
    for (const DiskCall call :
         {DiskCall::CreateNew, DiskCall::Write, DiskCall::Sync, DiskCall::Rename}) {
        SCOPED_TRACE(static_cast<int>(call));
        testing::TempFolder folder;
        const fs::path file = SampleCopy(folder.Path());
        const std::string target = folder / "r.json";
        testing::WriteBytes(target, "old report\n");
        FailingDisk disk;
        disk.FailAt(call, 1, noSpace);
        TestWindow t = MakeTestWindow(Language::Neutral, "", {}, nullptr, &disk);
        ReleaseMain& w = *t.Window;
        w.OpenFile(file.string());
        const auto before = testing::FilesIn(folder.Path());

        t.Dialogs->SaveAsAnswers = {SaveChoice{target, 0}};
        SaveReportAction(w)->trigger();
        ASSERT_EQ(t.Messages->Shown.size(), 1u);
        const testing::ShownMessage& shown = t.Messages->Shown[0];
        EXPECT_EQ(shown.Caption, "Brevantix");
        EXPECT_EQ(shown.Icon, settings::MessageIcon::Error);
        EXPECT_EQ(shown.Text.rfind("The report could not be saved as " + target + ":\r\n", 0), 0u)
            << shown.Text;
        EXPECT_NE(shown.Text.find(": no space left on the device.\r\n"), std::string::npos)
            << shown.Text;
        EXPECT_EQ(testing::FilesIn(folder.Path()), before);
        EXPECT_EQ(disk.Calls(call), 1);
    }
}

// The hidden Save Text command writes in the same safe way: a failure is told, the old file
// stays as it was.
TEST(SaveReportTest, HiddenSaveTextTellsAFailureAndKeepsTheOldFile)
{
    testing::TempFolder folder;
    const std::string target = folder / "out.txt";
    testing::WriteBytes(target, "old content");
    FailingDisk disk;
    disk.FailAt(DiskCall::Write, 1, {engine::SystemErrorKind::NoSpace, 28});
    TestWindow t = MakeTestWindow(Language::Neutral, "", {}, nullptr, &disk);
    t.Dialogs->Answers = {target};
    const auto before = testing::FilesIn(folder.Path());
    t.Window->SaveTextCommand();
    ASSERT_EQ(t.Messages->Shown.size(), 1u);
    EXPECT_EQ(t.Messages->Shown[0].Icon, settings::MessageIcon::Error);
    EXPECT_NE(t.Messages->Shown[0].Text.find(target), std::string::npos);
    EXPECT_EQ(testing::ReadBytes(target), "old content");
    EXPECT_EQ(testing::FilesIn(folder.Path()), before);
}

} // namespace
} // namespace app
