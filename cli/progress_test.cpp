#include "cli/progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace cli {
namespace {

using std::chrono::milliseconds;

// A delay or interval that no run of a test reaches, however loaded the machine.
constexpr milliseconds kNever = std::chrono::hours(24);

TEST(ProgressLine, WritesNothingWhenNotEnabled)
{
    std::ostringstream err;
    {
        ProgressLine progress(err, false, 3, milliseconds(0), milliseconds(0));
        progress.FileRead("big.igs", 10, 100);
        progress.FileDone();
        progress.Interrupt([] {});
        progress.End();
    }
    EXPECT_EQ(err.str(), "");
}

TEST(ProgressLine, DrawsInPlaceAndWipesBeforeOtherOutput)
{
    std::ostringstream err;
    ProgressLine progress(err, true, 3, milliseconds(0), milliseconds(0));
    progress.FileDone();
    const std::string shown = "brevantix-check: 1/3 files";
    EXPECT_EQ(err.str(), "\r" + shown);

    err.str("");
    progress.Interrupt([&] { err << "tree\n"; });
    EXPECT_EQ(err.str(), "\r" + std::string(shown.size(), ' ') + "\rtree\n");

    err.str("");
    progress.FileRead("big.igs", 25, 100);
    EXPECT_EQ(err.str(), "\r" + shown + ", big.igs 25%");

    err.str("");
    progress.End();
    EXPECT_EQ(err.str(), "\r" + std::string(shown.size() + 13, ' ') + "\r");
    err.str("");
    progress.FileDone();
    EXPECT_EQ(err.str(), "") << "nothing after the end";
}

TEST(ProgressLine, RedrawsAtMostOnceInAWhile)
{
    std::ostringstream err;
    ProgressLine progress(err, true, 3, milliseconds(0), kNever);
    progress.FileDone();
    progress.Interrupt([] {});
    err.str("");
    progress.FileDone();
    progress.FileRead("big.igs", 25, 100);
    EXPECT_EQ(err.str(), "");
}

TEST(ProgressLine, OneFileShowsOnlyItsShare)
{
    std::ostringstream err;
    ProgressLine progress(err, true, 1, milliseconds(0), milliseconds(0));
    progress.FileRead("big.igs", 50, 100);
    EXPECT_EQ(err.str(), "\rbrevantix-check: big.igs 50%");
    err.str("");
    progress.FileRead("big.igs", 100, 100); // read to its end
    progress.FileDone();
    EXPECT_EQ(err.str(), "");
}

TEST(ProgressLine, QuickRunShowsNothing)
{
    std::ostringstream err;
    ProgressLine progress(err, true, 2, kNever);
    progress.FileDone();
    progress.FileDone();
    progress.End();
    EXPECT_EQ(err.str(), "");
}

TEST(ProgressLine, CountsTheFilesFoundSoFar)
{
    std::ostringstream err;
    ProgressLine progress(err, true, 0, milliseconds(0), milliseconds(0));
    progress.FileFound();
    progress.FileRead("big.igs", 50, 100);
    EXPECT_EQ(err.str(), "\rbrevantix-check: big.igs 50%") << "one file found: its share only";
    progress.FileFound();
    progress.FileFound();
    err.str("");
    progress.FileDone();
    EXPECT_EQ(err.str(), "\rbrevantix-check: 1/3 files, big.igs 50%");
}

} // namespace
} // namespace cli
