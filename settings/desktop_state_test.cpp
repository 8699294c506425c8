/*
 * Tests the window layout and recent-file persistence against a fake registry, checking both the
 * loaded structures and the raw REG_SZ texts written. They cover a first run that neither creates
 * keys nor leaves handles open, the acceptance of only in-range plain numbers, zeros that keep
 * values saved earlier, and a recent list that keeps the newest first, drops repeats and gaps, and
 * stops at eight.
 */
#include "test_support.h"

#include "settings/desktop_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace settings::testing {
namespace {

const std::string kWindowKey = "SOFTWARE\\Brevantix V1.00\\Window";
const std::string kRecentKey = "SOFTWARE\\Brevantix V1.00\\Recent Files";

// Gives the stored REG_SZ text without its last byte, the terminating NUL. A missing, non-REG_SZ
// or zero-length value gives "(none)", so an emptied value, stored as a lone NUL, reads as "" and
// stays distinct from one never written.
std::string TextOf(const FakeRegistry& registry, const std::string& key, const std::string& name)
{
    const auto value = registry.Get(kHkeyCurrentUser, key, name);
    if (!value || value->type != kRegSz || value->data.empty())
        return "(none)";
    return std::string(value->data.begin(), value->data.end() - 1);
}

TEST(WindowLayout, FirstRunReadsNothingAndCreatesNothing)
{
    FakeRegistry registry;
    EXPECT_EQ(LoadWindowLayout(registry), WindowLayout{});
    EXPECT_FALSE(registry.HasKey(kHkeyCurrentUser, kWindowKey));
    // No open handles shows that every key the load opened was closed again.
    EXPECT_EQ(registry.OpenHandles(), 0);
}

TEST(WindowLayout, SavedLayoutReadsBack)
{
    FakeRegistry registry;
    // Members in order: width, height, splitter position, share.
    SaveWindowLayout(registry, {1200, 800, 455, 3792});
    EXPECT_EQ(TextOf(registry, kWindowKey, "Width"), "1200");
    EXPECT_EQ(TextOf(registry, kWindowKey, "Height"), "800");
    EXPECT_EQ(TextOf(registry, kWindowKey, "SplitterPosition"), "455");
    EXPECT_EQ(TextOf(registry, kWindowKey, "SplitterShare"), "3792");
    EXPECT_EQ(LoadWindowLayout(registry), (WindowLayout{1200, 800, 455, 3792}));
    // A value of 0 is not stored: the one stored before stays.
    SaveWindowLayout(registry, {640, 480, 0, 0});
    EXPECT_EQ(LoadWindowLayout(registry), (WindowLayout{640, 480, 455, 3792}));
    EXPECT_EQ(registry.OpenHandles(), 0);
}

// What a person or another program may have left in the store: only plain numbers in range
// count, so that a damaged value never gives the window a size of its own making.
TEST(WindowLayout, ValuesThatAreNoSizeReadAsNotStored)
{
    // The bounds 1 and 100000 (kLargestStoredPixels) are both inclusive; a sign, a decimal point,
    // a unit or a text too long for any integer gives 0.
    const struct
    {
        const char* Text;
        int Width;
    } cases[] = {
        {"900", 900},
        {" 900 ", 900},
        {"1", 1},
        {"100000", 100000},
        {"100001", 0},
        {"0", 0},
        {"-900", 0},
        {"900px", 0},
        {"9.5", 0},
        {"", 0},
        {"abc", 0},
        {"+900", 0},
        {"99999999999999999999", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        FakeRegistry registry;
        registry.PutText(kHkeyCurrentUser, kWindowKey, "Width", c.Text);
        EXPECT_EQ(LoadWindowLayout(registry).Width, c.Width);
    }
    FakeRegistry registry;
    const std::int32_t number = 700;
    std::vector<std::uint8_t> data(4);
    std::memcpy(data.data(), &number, 4);
    // A 32-bit number copied in the host's byte order is read as a number, not as text.
    registry.Put(kHkeyCurrentUser, kWindowKey, "Height", kRegDword, data);
    EXPECT_EQ(LoadWindowLayout(registry).Height, 700);
    // A share is a part of the whole, never all of it.
    for (const auto& [text, share] : {std::pair{"1", 1}, {"9999", 9999}, {"10000", 0}, {"0", 0}}) {
        SCOPED_TRACE(text);
        registry.PutText(kHkeyCurrentUser, kWindowKey, "SplitterShare", text);
        EXPECT_EQ(LoadWindowLayout(registry).SplitterShare, share);
    }
}

TEST(RecentFiles, NewestFirstWithoutRepeatsAndAtMostEight)
{
    std::vector<std::string> files;
    // Ten paths into a list of eight: the two oldest are cut, which leaves /parts/10 first and
    // /parts/3 last.
    for (int i = 1; i <= 10; ++i)
        files = WithRecentFile(files, "/parts/" + std::to_string(i) + ".igs");
    ASSERT_EQ(files.size(), kRecentFileCount);
    EXPECT_EQ(files.front(), "/parts/10.igs");
    EXPECT_EQ(files.back(), "/parts/3.igs");
    // Opened again: to the front, not twice.
    files = WithRecentFile(files, "/parts/5.igs");
    ASSERT_EQ(files.size(), kRecentFileCount);
    EXPECT_EQ(files[0], "/parts/5.igs");
    EXPECT_EQ(files[1], "/parts/10.igs");
    // A set as large as the list proves that no path appears twice.
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()).size(), kRecentFileCount);
    EXPECT_EQ(WithRecentFile(files, ""), files);
}

TEST(RecentFiles, StoredAndReadBackInOrder)
{
    FakeRegistry registry;
    EXPECT_TRUE(LoadRecentFiles(registry).empty());
    // Bytes as the file system gives them, a CR and an LF included.
    const std::vector<std::string> files = {"/parts/b.igs", "/parts/\xE9t\xE9.igs",
                                            "/parts/odd\r\nname.iges"};
    SaveRecentFiles(registry, files);
    EXPECT_EQ(LoadRecentFiles(registry), files);
    EXPECT_EQ(TextOf(registry, kRecentKey, "File1"), "/parts/b.igs");
    // A shorter list empties the values after it.
    SaveRecentFiles(registry, {"/parts/c.igs"});
    EXPECT_EQ(LoadRecentFiles(registry), std::vector<std::string>{"/parts/c.igs"});
    // The emptied value exists as an empty text, reading "" rather than "(none)".
    EXPECT_EQ(TextOf(registry, kRecentKey, "File2"), "");
    EXPECT_EQ(registry.OpenHandles(), 0);
}

TEST(RecentFiles, HandWrittenGapsAndRepeatsAreLeftOut)
{
    FakeRegistry registry;
    registry.PutText(kHkeyCurrentUser, kRecentKey, "File1", "/a.igs");
    registry.PutText(kHkeyCurrentUser, kRecentKey, "File3", "/b.igs");
    registry.PutText(kHkeyCurrentUser, kRecentKey, "File4", "/a.igs");
    // File2 is a gap, File4 repeats File1, and File9 lies past the eight names read.
    registry.PutText(kHkeyCurrentUser, kRecentKey, "File9", "/c.igs");
    EXPECT_EQ(LoadRecentFiles(registry), (std::vector<std::string>{"/a.igs", "/b.igs"}));
}

TEST(RecentFiles, GoneFilesAreCleanedOut)
{
    const std::vector<std::string> files = {"/a.igs", "/gone.igs", "/b.igs", "/gone2.igs"};
    // Any path containing "gone" counts as missing.
    const auto exists = [](const std::string& path) {
        return path.find("gone") == std::string::npos;
    };
    EXPECT_EQ(WithoutGoneFiles(files, exists), (std::vector<std::string>{"/a.igs", "/b.igs"}));
}

} // namespace
} // namespace settings::testing
