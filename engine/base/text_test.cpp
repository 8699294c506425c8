/*
 * Tests for the path helpers, field splitting, trimming of trailing spaces and decimal-comma
 * mending. The path cases are split by platform because the separator differs. The copy and backup
 * cases expect the stem plus "_Modi.igs" and the stem plus ".back", with the stem following
 * CopyStemOfPath's rule for dots.
 */
#include "engine/base/text.h"
#include "engine/scan/scan.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

#ifndef _WIN32
TEST(PathTextTest, FileNameIsTheTextAfterTheLastSeparator)
{
    EXPECT_EQ(FileNameOfPath("/data/part.igs"), "part.igs");
    EXPECT_EQ(FileNameOfPath("part.igs"), "part.igs");
    EXPECT_EQ(FileNameOfPath("/data/"), "");
    EXPECT_EQ(FileNameOfPath("a\\b.igs"), "a\\b.igs"); // a backslash is an ordinary character here
}

TEST(PathTextTest, CopyAndBackupStayInTheInputsFolder)
{
    struct Case
    {
        const char* path;
        const char* copy;
        const char* backup;
    };
    // In "part.v2.iges" only the last extension goes, leaving the stem "part.v2". In "./part.igs"
    // the leading dot belongs to the folder part, so only the dot in "part.igs" counts.
    const Case cases[] = {
        {"/data/part.igs", "/data/part_Modi.igs", "/data/part.back"},
        {"part.v2.iges", "part.v2_Modi.igs", "part.v2.back"},
        {"dir.v2/part", "dir.v2/part_Modi.igs", "dir.v2/part.back"}, // dot only in a folder
        {"part", "part_Modi.igs", "part.back"},                      // no dot at all
        {"/data/.igs", "/data/.igs_Modi.igs", "/data/.igs.back"},    // a dot-file has no extension
        {"./part.igs", "./part_Modi.igs", "./part.back"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(MendedCopyPath(c.path), c.copy);
        EXPECT_EQ(BackupPath(c.path), c.backup);
    }
}
#else
TEST(PathTextTest, FileNameIsTheTextAfterTheLastBackslash)
{
    EXPECT_EQ(FileNameOfPath("C:\\Data\\part.igs"), "part.igs");
    EXPECT_EQ(FileNameOfPath("\\\\server\\share\\part.igs"), "part.igs");
    EXPECT_EQ(FileNameOfPath("part.igs"), "part.igs");
    EXPECT_EQ(FileNameOfPath("C:\\Data\\"), "");
    EXPECT_EQ(FileNameOfPath("C:part.igs"), "C:part.igs"); // the drive part is not a folder
    EXPECT_EQ(FileNameOfPath("C:/Data/part.igs"), "C:/Data/part.igs"); // "/" is ordinary here
}

TEST(PathTextTest, CopyAndBackupStayInTheInputsFolder)
{
    struct Case
    {
        const char* path;
        const char* copy;
        const char* backup;
    };
    // In "C:/v1.2/part" the "/" ends a folder name on Windows, so the dot in "v1.2" is not an
    // extension and the stem is the whole path.
    const Case cases[] = {
        {"C:\\Data\\part.igs", "C:\\Data\\part_Modi.igs", "C:\\Data\\part.back"},
        {"\\\\server\\share\\part.igs", "\\\\server\\share\\part_Modi.igs",
         "\\\\server\\share\\part.back"},
        {"C:\\a.b\\part", "C:\\a.b\\part_Modi.igs", "C:\\a.b\\part.back"}, // dot only in a folder
        {"part", "part_Modi.igs", "part.back"},                            // no dot at all
        {"C:\\Data\\.igs", "C:\\Data\\.igs_Modi.igs", "C:\\Data\\.igs.back"},
        // The system reads "/" as a separator too: the copy still lands beside the input.
        {"C:/v1.2/part", "C:/v1.2/part_Modi.igs", "C:/v1.2/part.back"},
        {"C:\\Data/part.igs", "C:\\Data/part_Modi.igs", "C:\\Data/part.back"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(MendedCopyPath(c.path), c.copy);
        EXPECT_EQ(BackupPath(c.path), c.backup);
    }
}
#endif

TEST(TextTest, TextBeforeLast)
{
    EXPECT_EQ(TextBeforeLast("a.b.c", '.'), "a.b");
    EXPECT_EQ(TextBeforeLast("abc", '.'), "");
    // A dot at position 0 and no dot at all both answer an empty text, so the result alone cannot
    // tell the two apart.
    EXPECT_EQ(TextBeforeLast(".abc", '.'), "");
}

TEST(TextTest, FieldBeforeAndAfterTheFirstDelimiter)
{
    EXPECT_EQ(FieldBefore("12,34,56", ","), "12");
    EXPECT_EQ(FieldAfter("12,34,56", ","), "34,56");
    // ";" is not the delimiter, so both functions return the whole text.
    EXPECT_EQ(FieldBefore("12;", ","), "12;");
    EXPECT_EQ(FieldAfter("12;", ","), "12;");     // a field without a delimiter behind it stays
    EXPECT_EQ(FieldBefore("a,,b", ",,"), "a,,b"); // a two-character delimiter equals no character
    EXPECT_EQ(FieldAfter("a,,b", ",,"), "a,,b");
}

TEST(TextTest, TrimTrailingSpacesKeepsTabs)
{
    EXPECT_EQ(TrimTrailingSpaces("ab  "), "ab");
    EXPECT_EQ(TrimTrailingSpaces("ab\t "), "ab\t");
    EXPECT_EQ(TrimTrailingSpaces("   "), "");
}

TEST(MendDecimalCommasTest, EverySecondDelimiterAfterTheSkippedOnesBecomesAPoint)
{
    struct Case
    {
        const char* name;
        const char* text;
        std::int16_t skip;
        bool toggleIn;
        const char* expected;
        bool toggleOut;
    };
    // Tracing "0,5,1,25" from false: the first comma sets the toggle, the second becomes a point
    // and clears it, and the third sets it again. That gives "0,5.1,25" with the toggle true on
    // the way out. In the skip case the seventh comma sets the toggle, so the eighth and the tenth
    // become points.
    const Case cases[] = {
        {"colour definition", "314,50,5,25,0,100,0;", 0, false, "314,50.5,25.0,100.0;", false},
        {"type number first", "0,5,1,25", 0, false, "0,5.1,25", true},
        {"toggle carried in", "0,5,1,25", 0, true, "0.5,1.25", false},
        {"skip", "126,1,1,0,0,1,0,1,5,2,5", 6, false, "126,1,1,0,0,1,0,1.5,2.5", false},
        {"no delimiter", "12345", 0, true, "12345", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool toggle = c.toggleIn;
        EXPECT_EQ(MendDecimalCommas(c.text, c.skip, toggle, ","), c.expected);
        // The toggle is passed by reference, so its final value is checked after the call.
        EXPECT_EQ(toggle, c.toggleOut);
    }
}

} // namespace
} // namespace engine
