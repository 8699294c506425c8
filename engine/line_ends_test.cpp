#include "engine/line_ends.h"
#include "engine/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace engine {
namespace {

using testing::Exists;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

TEST(ConvertUnixToDosTest, ConvertsOnlyLoneLineFeeds)
{
    const std::string longLine(300, 'x');
    struct Case
    {
        const char* name;
        std::string before;
        std::int16_t result;
        std::string after;
    };
    const Case cases[] = {
        {"DOS line ends are left alone", "a\r\nb\r\n", 0, "a\r\nb\r\n"},
        {"Unix line ends", "a\nb\n", 1, "a\r\nb\r\n"},
        {"file beginning with LF is left alone", "\na\nb\n", 0, "\na\nb\n"},
        {"first line Unix, later lines DOS", "a\nb\r\nc\r\n", 1, "a\r\nb\r\nc\r\n"},
        {"CR only: rewritten, bytes unchanged", "a\rb\r", 1, "a\rb\r"},
        {"no line end in the first 255 bytes", longLine + "\n", 1, longLine + "\r\n"},
        {"CR LF beyond the first 255 bytes", longLine + "\r\na\n", 1, longLine + "\r\na\r\n"},
        {"empty file", "", 1, ""},
        {"NUL bytes are ordinary", std::string("a\0\nb", 4), 1, std::string("a\0\r\nb", 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "part.igs";
        WriteBytes(path, c.before);
        EXPECT_EQ(ConvertUnixToDos(path), c.result);
        EXPECT_EQ(ReadBytes(path), c.after);
        EXPECT_FALSE(Exists(path + "~!"));
    }
}

TEST(ConvertUnixToDosTest, SecondRunLeavesTheFileAlone)
{
    TempDir dir;
    const std::string path = dir / "part.igs";
    WriteBytes(path, "a\nb\n");
    EXPECT_EQ(ConvertUnixToDos(path), 1);
    EXPECT_EQ(ConvertUnixToDos(path), 0);
    EXPECT_EQ(ReadBytes(path), "a\r\nb\r\n");
}

TEST(ConvertUnixToDosTest, CrLfAcrossPiecesStaysOneLineEnd)
{
    // Line ends land on every offset of the reading pieces, CR LF pairs included.
    std::string before = "first\n";
    std::string after = "first\r\n";
    for (int i = 0; i < 100000; ++i) {
        const std::string text(static_cast<std::size_t>(i % 300), 'y');
        before += text + (i % 2 ? "\r\n" : "\n");
        after += text + "\r\n";
    }
    TempDir dir;
    const std::string path = dir / "big.igs";
    WriteBytes(path, before);
    EXPECT_EQ(ConvertUnixToDos(path), 1);
    EXPECT_EQ(ReadBytes(path), after);
}

TEST(ConvertUnixToDosTest, StaleTemporaryFileIsReplaced)
{
    TempDir dir;
    const std::string path = dir / "part.igs";
    WriteBytes(path, "a\nb\n");
    WriteBytes(path + "~!", "stale");
    EXPECT_EQ(ConvertUnixToDos(path), 1);
    EXPECT_EQ(ReadBytes(path), "a\r\nb\r\n");
    EXPECT_FALSE(Exists(path + "~!"));
}

TEST(ConvertUnixToDosTest, FailureLeavesTheFileAsItWas)
{
    TempDir dir;
    const std::string path = dir / "part.igs";
    WriteBytes(path, "a\nb\n");
    // A folder in the temporary file's place can't be deleted by a plain file removal.
    std::filesystem::create_directory(path + "~!");
    WriteBytes(path + "~!/inside", "x");
    EXPECT_EQ(ConvertUnixToDos(path), 0);
    EXPECT_EQ(ReadBytes(path), "a\nb\n");

    EXPECT_EQ(ConvertUnixToDos(dir / "missing.igs"), 0);
    EXPECT_FALSE(Exists(dir / "missing.igs"));
    EXPECT_EQ(ConvertUnixToDos(dir.Text()), 0);
}

} // namespace
} // namespace engine
