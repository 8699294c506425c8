// The command line's path rules as the Windows build applies them: PathPart with the platform's
// own rules, and FileExists asking the Windows API.

#include "app/command_line.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <windows.h>

namespace app {
namespace {

// One row of the split table: a path and the drive and folder parts that PathPart is expected to
// return for it.
struct PathPartCase
{
    const char* name;
    const char* path;
    const char* drive;
    const char* folder;
};

TEST(PathPartWin32Test, NativeRulesSplitAtBackslashesAndKnowDrives)
{
    // Forward slashes don't count as separators here, so "C:/Data/bracket.igs" keeps its drive but
    // yields an empty folder. A network path has no drive, and its folder keeps the leading double
    // backslash.
    const PathPartCase cases[] = {
        {"full path", "C:\\Data\\Parts\\bracket.igs", "C:", "\\Data\\Parts\\"},
        {"file at the root", "C:\\bracket.igs", "C:", "\\"},
        {"bare name", "bracket.igs", "", ""},
        {"network path", "\\\\server\\share\\bracket.igs", "", "\\\\server\\share\\"},
        {"name that starts with a dot", "C:\\Data\\.igs", "C:", "\\"},
        {"forward slashes are ordinary characters", "C:/Data/bracket.igs", "C:", ""},
        {"drive without folder", "D:bracket.igs", "D:", ""},
        {"folder without drive", "\\Data\\bracket.igs", "", "\\Data\\"},
    };
    for (const auto& c : cases) {
        // Tags any failure inside this iteration with the case name, so a broken row can be found.
        SCOPED_TRACE(c.name);
        // Index 0 asks PathPart for the drive and index 1 for the folder.
        EXPECT_EQ(PathPart(c.path, 0), c.drive);
        EXPECT_EQ(PathPart(c.path, 1), c.folder);
    }
}

using TempFolder = testing_support::TempFolder;

TEST(FileExistsWin32Test, OnlyAMissingFileAnswersNo)
{
    TempFolder folder;
    const std::string file = folder / "part.igs";
    // The temporary stream writes and closes within this statement, so the file is on disk before
    // the checks run.
    std::ofstream(file) << "x";
    const std::string hidden = folder / "hidden.igs";
    std::ofstream(hidden) << "x";
    // If the attribute can't be set, the hidden-file case would test nothing, so the test stops
    // here.
    ASSERT_TRUE(::SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));

    struct Case
    {
        const char* name;
        std::string path;
        bool exists;
    };
    // A folder, a hidden file and a name below an ordinary file all count as existing. Only
    // "missing.igs" in a folder that exists is expected to answer no.
    const Case cases[] = {
        {"file", file, true},
        {"folder", folder.Text(), true},
        {"hidden file", hidden, true},
        {"file named with forward slashes", folder.Text() + "/part.igs", true},
        {"missing file", folder / "missing.igs", false},
        // The system reports a missing folder apart from a missing file: only the file is "no".
        {"file in a missing folder", folder / "missing\\part.igs", true},
        {"name below an ordinary file", file + "\\part.igs", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The path is added to the failure message alongside the case name.
        EXPECT_EQ(FileExists(c.path), c.exists) << c.path;
    }
}

} // namespace
} // namespace app
