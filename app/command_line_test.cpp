/*
 * Tests the command-line grammar and the path helpers with table-driven cases. ParseCommandLine
 * runs with an existence test backed by a fixed set of names, so no files are needed, while
 * PathPart and IsRootedPath run with both the Windows and the POSIX rules on any platform. Only
 * FileExists uses a real temporary folder. Each case carries a Name, which both PrintTo and the
 * instantiation's name generator use to label a failure.
 */
#include "app/command_line.h"
#include "app/test_support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>

namespace app {
namespace {

// One parse case: Code is the expected return, and FilePath and ArgumentText are the expected
// outputs.
struct ParseCase
{
    const char* Name;
    std::string CommandText;
    std::int16_t Code;
    std::string FilePath;
    std::string ArgumentText;
};

// gtest finds this PrintTo and shows a failing case by its name instead of dumping its fields.
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.Name;
}

// The files that exist for these cases, as the Windows-style paths of the grammar's examples.
const std::set<std::string> kExisting = {
    "C:\\My Parts\\bracket.igs",
    "C:\\a.igs",
    "C:\\b.igs",
    "bracket.igs",
};

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseCommandLineTest, FindsTheFileAndTheWordsAfterIt)
{
    const ParseCase& c = GetParam();
    // A name exists here only when it is in kExisting.
    const ExistenceTest exists = [](const std::string& name) { return kExisting.count(name) != 0; };
    // The stale starting text shows that both outputs are emptied, even when no file is found.
    std::string filePath = "stale";
    std::string argumentText = "stale";
    EXPECT_EQ(ParseCommandLine(c.CommandText, filePath, argumentText, exists), c.Code);
    EXPECT_EQ(filePath, c.FilePath);
    EXPECT_EQ(argumentText, c.ArgumentText);
}

// Traces: " bracket.igs" splits into "" and "bracket.igs"; the candidate grows to " bracket.igs",
// which is not in the set, so the result is 0. "C:\a.igs  x   y " leaves the words "", "x", "",
// "", "y" and "" after the file, and they join to "x y".
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLineTest,
    ::testing::Values(ParseCase{"Empty", "", 0, "", ""},
                      ParseCase{"QuotedPathWithSpace", "\"C:\\My Parts\\bracket.igs\"", 1,
                                "C:\\My Parts\\bracket.igs", ""},
                      ParseCase{"UnquotedPathWithSpace", "C:\\My Parts\\bracket.igs", 1,
                                "C:\\My Parts\\bracket.igs", ""},
                      ParseCase{"QuotesAnywhereVanish", "C:\\My\" Parts\\brack\"et.igs", 1,
                                "C:\\My Parts\\bracket.igs", ""},
                      ParseCase{"PathThenWord", "C:\\a.igs /x", 2, "C:\\a.igs", "/x"},
                      ParseCase{"PathThenSpaces", "C:\\a.igs   ", 1, "C:\\a.igs", ""},
                      ParseCase{"TwoFiles", "C:\\a.igs C:\\b.igs", 2, "C:\\a.igs", "C:\\b.igs"},
                      ParseCase{"WordsAfterAreJoinedBySingleSpaces", "C:\\a.igs  x   y ", 2,
                                "C:\\a.igs", "x y"},
                      ParseCase{"NoExistingFile", "C:\\missing.igs other", 0, "", ""},
                      ParseCase{"LeadingSpaceKeptInCandidate", " bracket.igs", 0, "", ""},
                      ParseCase{"BareName", "bracket.igs", 1, "bracket.igs", ""}),
    [](const ::testing::TestParamInfo<ParseCase>& c) { return std::string(c.param.Name); });

TEST(ParseCommandLineTest, GrowsTheCandidateWordByWordAndStopsAtTheFile)
{
    // Every name the parser asks about is recorded in order.
    std::vector<std::string> asked;
    const ExistenceTest exists = [&](const std::string& name) {
        asked.push_back(name);
        return kExisting.count(name) != 0;
    };
    std::string filePath;
    std::string argumentText;
    // The words are "C:\My", "Parts\bracket.igs" and "C:\a.igs"; the second candidate exists, so
    // "C:\a.igs" is never asked about even though it exists too.
    ParseCommandLine("C:\\My Parts\\bracket.igs C:\\a.igs", filePath, argumentText, exists);
    // C:\My is tried first; the words after the file are never tested.
    EXPECT_EQ(asked, (std::vector<std::string>{"C:\\My", "C:\\My Parts\\bracket.igs"}));
}

// Rules picks the platform, and Drive and Folder are the expected parts 0 and 1.
struct PathPartCase
{
    const char* Name;
    std::string Path;
    PathRules Rules;
    std::string Drive;
    std::string Folder;
};

void PrintTo(const PathPartCase& c, std::ostream* out)
{
    *out << c.Name;
}

class PathPartTest : public ::testing::TestWithParam<PathPartCase>
{
};

TEST_P(PathPartTest, DriveAndFolder)
{
    const PathPartCase& c = GetParam();
    EXPECT_EQ(PathPart(c.Path, 0, c.Rules), c.Drive);
    EXPECT_EQ(PathPart(c.Path, 1, c.Rules), c.Folder);
    // Any part number other than 0 or 1 gives an empty string.
    EXPECT_EQ(PathPart(c.Path, 2, c.Rules), "");
}

// Trace of WindowsSlashIsOrdinary: rest "/Data/bracket.igs" is cut at the dot to "/Data/bracket",
// and with no backslash left the folder is "". PosixNoDriveLetters keeps "C:" in the folder part,
// because only Windows rules cut a drive.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathPartTest,
    ::testing::Values(
        PathPartCase{"WindowsFull", "C:\\Data\\Parts\\bracket.igs", kWindowsPathRules,
                     "C:", "\\Data\\Parts\\"},
        PathPartCase{"WindowsRoot", "C:\\bracket.igs", kWindowsPathRules, "C:", "\\"},
        PathPartCase{"WindowsBareName", "bracket.igs", kWindowsPathRules, "", ""},
        PathPartCase{"WindowsNetwork", "\\\\server\\share\\bracket.igs", kWindowsPathRules, "",
                     "\\\\server\\share\\"},
        PathPartCase{"WindowsDotFile", "C:\\Data\\.igs", kWindowsPathRules, "C:", "\\"},
        PathPartCase{"WindowsSlashIsOrdinary", "C:/Data/bracket.igs", kWindowsPathRules, "C:", ""},
        PathPartCase{"WindowsDotInFolderStays", "C:\\v1.2\\part", kWindowsPathRules,
                     "C:", "\\v1.2\\"},
        PathPartCase{"PosixFull", "/data/parts/bracket.igs", kPosixPathRules, "", "/data/parts/"},
        PathPartCase{"PosixRoot", "/bracket.igs", kPosixPathRules, "", "/"},
        PathPartCase{"PosixRelative", "sub/bracket.igs", kPosixPathRules, "", "sub/"},
        PathPartCase{"PosixBareName", "bracket.igs", kPosixPathRules, "", ""},
        PathPartCase{"PosixDotFile", "/data/.igs", kPosixPathRules, "", "/"},
        PathPartCase{"PosixNoDriveLetters", "C:/data/x.igs", kPosixPathRules, "", "C:/data/"},
        PathPartCase{"PosixBackslashIsOrdinary", "a\\b.igs", kPosixPathRules, "", ""}),
    [](const ::testing::TestParamInfo<PathPartCase>& c) { return std::string(c.param.Name); });

TEST(IsRootedPathTest, RootsOfBothPlatforms)
{
    EXPECT_TRUE(IsRootedPath("/a/b", kPosixPathRules));
    EXPECT_FALSE(IsRootedPath("a/b", kPosixPathRules));
    EXPECT_FALSE(IsRootedPath("", kPosixPathRules));
    EXPECT_TRUE(IsRootedPath("C:\\a", kWindowsPathRules));
    EXPECT_TRUE(IsRootedPath("\\\\server\\share\\a", kWindowsPathRules));
    // "C:a" has a drive but no separator after it, so it stays relative to that drive's current
    // folder.
    EXPECT_FALSE(IsRootedPath("C:a", kWindowsPathRules));
    EXPECT_FALSE(IsRootedPath("a\\b", kWindowsPathRules));
}

TEST(CommandTextTest, ArgumentsJoinedBySingleSpaces)
{
    const char* const none[] = {"brevantix"};
    EXPECT_EQ(CommandTextOfArguments(1, none), "");
    const char* const split[] = {"brevantix", "/home/u/My", "Parts/b.igs", ""};
    // An empty last argument still adds its separating space, leaving a trailing space.
    EXPECT_EQ(CommandTextOfArguments(4, split), "/home/u/My Parts/b.igs ");
    const char* const whole[] = {"brevantix", "/home/u/My Parts/b.igs"};
    EXPECT_EQ(CommandTextOfArguments(2, whole), "/home/u/My Parts/b.igs");
}

TEST(FileExistsTest, OnlyNotFoundAnswersNo)
{
    testing::TempFolder folder;
    const auto file = folder.Path() / "part.igs";
    testing::WriteBytes(file, "x");
    EXPECT_TRUE(FileExists(file.string()));
    EXPECT_TRUE(FileExists(folder.Path().string()));
    // Only a name reported as not found answers no.
    EXPECT_FALSE(FileExists((folder.Path() / "missing.igs").string()));
    // A name below an ordinary file is not "not found": it answers yes.
    EXPECT_TRUE(FileExists((file / "x").string()));
    // A name too long for the system answers yes as well.
    EXPECT_TRUE(FileExists(std::string(5000, 'a')));
#ifndef _WIN32
    // POSIX tells no missing folder apart from a missing file: both are ENOENT.
    EXPECT_FALSE(FileExists((folder.Path() / "missing" / "part.igs").string()));
    // An empty name is reported as not found on POSIX as well.
    EXPECT_FALSE(FileExists(""));
#endif
}

} // namespace
} // namespace app
