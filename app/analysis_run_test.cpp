// One analysis as the desktop program runs it: the status of real scans, a locked file, and
// whether the scan went ahead.

#include "app/analysis_run.h"
#include "app/test_support.h"
#include "engine/io/file_io.h"
#include "report/analysis_messages.h"
#include "report/problem_text.h"
#include "ui_text/texts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <vector>

namespace app {
namespace {

using ui_text::Language;
namespace fs = std::filesystem;

// The status of real scans: the fate of the copy and its name as the scan left them.
TEST(StatusOfScanTest, RealScansInEachOutcome)
{
    // One temporary folder serves all cases: two faulty copies, a sound fixture, and a folder
    // whose name ends in .igs, so that its path looks like an IGES file but is no ordinary file.
    testing::TempFolder folder;
    const fs::path faulty = testing::FaultyCopy(folder.Path());
    const fs::path swapped = testing::FaultyCopy(folder.Path(), "swapped.igs");
    const fs::path sound = testing::CopyFixture("bracket.igs", folder.Path());
    fs::create_directory(folder.Path() / "sub.igs");
    // Replace sets OptCopyFile, and Expected is the status line as the neutral table words it.
    const struct
    {
        const char* Name;
        fs::path Path;
        bool Replace;
        std::string Expected;
    } cases[] = {
        {"faults", faulty, false,
         "faulty.igs: 2 error(s) found, mended copy kept as faulty_Modi.igs"},
        {"faults, replace", swapped, true,
         "swapped.igs: 2 error(s) found, mended copy put in its place, original kept as "
         "swapped.back"},
        {"sound", sound, false, "bracket.igs: 0 error(s) found, no mended copy: the file is sound"},
        {"a folder", folder.Path() / "sub.igs", false,
         (folder.Path() / "sub.igs").string() + " is not a file that can be analysed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh state and default options for each case, so no error tally carries over from one
        // case to the next.
        engine::AnalysisState state;
        settings::Options options;
        options.OptCopyFile = c.Replace;
        const engine::ScanOutcome outcome = AnalyseFile(c.Path.string(), options, state);
        // Every case, the folder included, must come back with a record here.
        ASSERT_TRUE(outcome.Result);
        const report::AnalysisStatus status =
            report::StatusOfScan(c.Path.string(), outcome, state.ErrorTotal(), 0);
        // The status must agree with the outcome itself, both on whether the scan went ahead and
        // on what became of the copy.
        EXPECT_EQ(status.WentAhead, engine::ScanWentAhead(outcome));
        EXPECT_EQ(status.Fate, outcome.Fate);
        EXPECT_EQ(
            report::StatusLine(status, testing::Table(Language::Neutral), report::NameAsItStands),
            c.Expected);
    }
}

TEST(AnalyseFileTest, FileLockedByAnotherProcessIsToldInTheMessage)
{
    testing::TempFolder folder;
    const fs::path file = testing::FaultyCopy(folder.Path());
    // The bytes are kept so the file can be shown unchanged after each attempt.
    const std::string bytes = testing::ReadBytes(file);
    engine::fileio::FileLock holder;
    engine::SystemError error;
    // The lock stays held for the whole loop, so each AnalyseFile call below finds the file
    // already taken.
    ASSERT_EQ(holder.Lock(file.string(), true, error), engine::fileio::LockOutcome::Locked);
    // The conversion is on in one pass and off in the other, and both must fail the same way,
    // without the file being touched.
    for (const bool convert : {false, true}) {
        SCOPED_TRACE(convert ? "with the conversion" : "scan only");
        settings::Options options;
        options.OptCopyFile = true;
        options.OptConvertUnix = convert;
        engine::AnalysisState state;
        const engine::ScanOutcome outcome =
            AnalyseFile(file.string(), options, state, {}, std::chrono::milliseconds(0));
        EXPECT_FALSE(outcome.Result);
        EXPECT_EQ(outcome.Problem, (engine::ScanProblem{.Status = engine::ScanStatus::InputLocked,
                                                        .Path = file.string()}));
        // The failure message must contain the path followed by the locked wording, in both the
        // neutral and the French tables.
        for (const auto& [language, words] :
             {std::pair{Language::Neutral, " is being checked by another process."},
              std::pair{Language::French, " est en cours de v\xC3\xA9rification par un autre "
                                          "processus."}}) {
            const auto message = report::ScanFailureMessage(
                file.string(), outcome.Problem, testing::Table(language), report::NameAsItStands);
            ASSERT_TRUE(message);
            EXPECT_NE(message->find(file.string() + words), std::string::npos) << *message;
        }
        // Besides the unchanged bytes, the folder must hold exactly one entry, the file itself, so
        // no copy or temporary file was left.
        EXPECT_EQ(testing::ReadBytes(file), bytes);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), {}), 1);
    }
}

TEST(ScanWentAheadTest, OnlyAScanThatReadTheFile)
{
    testing::TempFolder folder;
    const fs::path file = testing::CopyFixture("bracket.igs", folder.Path());
    const fs::path blocked = testing::CopyFixture("bracket.igs", folder.Path(), "blocked.igs");
    // A folder already holds the name of blocked.igs's mended copy, so that copy cannot be created
    // and the scan must count as not having gone ahead.
    fs::create_directory(folder.Path() / "blocked_Modi.igs");
    const struct
    {
        const char* Name;
        std::string Path;
        bool WentAhead;
    } cases[] = {
        {"an ordinary file", file.string(), true},
        {"a folder", folder.Path().string(), false},
        {"a device", "/dev/null", false},
        {"a missing file", (folder.Path() / "missing.igs").string(), false},
        {"the copy can't be created", blocked.string(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
#ifdef _WIN32
        if (c.Path == "/dev/null")
            continue;
#endif
        engine::AnalysisState state;
        EXPECT_EQ(engine::ScanWentAhead(AnalyseFile(c.Path, {}, state)), c.WentAhead);
    }
}

// A large faulty file (its copy under way once its first fault is counted), cancelled at the
// first report of the scan: the scan ends as cancelled, without a record, leaves no temporary
// file or copy beside the file, and the file is as it was; likewise when the copy would have
// taken the file's name.
TEST(AnalyseFileTest, CancelledScanLeavesNothing)
{
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "copy in the file's place" : "copy beside the file");
        testing::TempFolder folder;
        const fs::path path = testing::FaultyCopy(folder.Path());
        std::string bytes = testing::ReadBytes(path);
        // Each card is 72 filler characters, an eight-character field and CRLF, 82 bytes in all;
        // 300000 of them add 24,600,000 bytes after the faulty content, so progress is reported
        // before the scan ends.
        std::string card(72, 'X');
        card += "P0000001\r\n";
        for (int i = 0; i < 300000; ++i)
            bytes += card;
        testing::WriteBytes(path, bytes);
        engine::AnalysisState state;
        settings::Options options;
        options.OptCopyFile = replace;
        std::atomic<bool> stop{false};
        int reports = 0;
        const engine::ScanOutcome outcome = AnalyseFile(
            path.string(), options, state,
            [&](std::uint64_t, std::uint64_t) {
                ++reports;
                // Stop is set at the first report, so the scan ends after the piece it is reading;
                // the reports count must stay at 1.
                stop = true;
            },
            engine::kLockWait, &stop);
        EXPECT_EQ(outcome.Problem.Status, engine::ScanStatus::Cancelled);
        EXPECT_EQ(reports, 1);
        EXPECT_FALSE(outcome.Result);
        // The copy never reaches the disk, in neither the beside-the-file nor the in-its-place
        // mode.
        EXPECT_EQ(outcome.Fate, engine::CopyFate::NotWritten);
        std::vector<fs::path> left;
        for (const auto& entry : fs::directory_iterator(folder.Path()))
            left.push_back(entry.path().filename());
        // Only the original name may remain, so neither a temporary file nor a copy is left over.
        EXPECT_EQ(left, std::vector<fs::path>{path.filename()});
        EXPECT_EQ(testing::ReadBytes(path), bytes);
        EXPECT_EQ(report::ProblemText(outcome.Problem, testing::Table(Language::Neutral)),
                  "the analysis was cancelled");
    }
}

} // namespace
} // namespace app
