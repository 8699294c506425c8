/*
 * Checks ConvertUnixToDos and ConvertLineEnds against real files in a temporary folder: which
 * contents the 255-byte probe leaves alone, that CR LF pairs split across 64 KiB reading pieces
 * stay whole, that a stale or blocking temporary file is handled, and that links and permission
 * bits survive.
 */
#include "engine/io/line_ends.h"
#include "engine/testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace engine {
namespace {

using testing::Exists;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

TEST(ConvertUnixToDosTest, ConvertsOnlyLoneLineFeeds)
{
    // At 300 bytes, the probe of the first 255 sees no line end, so the CR and LF positions are
    // both 0. Their difference, 0, is not 1, so the whole file is converted.
    const std::string longLine(300, 'x');
    struct Case
    {
        const char* name;
        std::string before;
        std::int16_t result;
        std::string after;
    };
    // Traced through the probe: for "a\r\nb" the first CR is at 2 and the first LF at 3, a
    // difference of 1, so it is left alone. "\na" has its LF at 1 and no CR (0), also 1, so it is
    // left alone despite its lone LFs.
    const Case cases[] = {
        {"DOS line ends are left alone", "a\r\nb\r\n", 0, "a\r\nb\r\n"},
        {"Unix line ends", "a\nb\n", 1, "a\r\nb\r\n"},
        {"file beginning with LF is left alone", "\na\nb\n", 0, "\na\nb\n"},
        {"first line Unix, later lines DOS", "a\nb\r\nc\r\n", 1, "a\r\nb\r\nc\r\n"},
        {"CR only: nothing to convert", "a\rb\r", 0, "a\rb\r"},
        {"no line end in the first 255 bytes", longLine + "\n", 1, longLine + "\r\n"},
        {"CR LF beyond the first 255 bytes", longLine + "\r\na\n", 1, longLine + "\r\na\r\n"},
        {"empty file: nothing to convert", "", 0, ""},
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
    // The second run's probe finds CR at 2 and LF at 3, so the file is taken as DOS and not
    // touched.
    EXPECT_EQ(ConvertUnixToDos(path), 0);
    EXPECT_EQ(ReadBytes(path), "a\r\nb\r\n");
}

TEST(ConvertUnixToDosTest, CrLfAcrossPiecesStaysOneLineEnd)
{
    // Line ends land on every offset of the reading pieces, CR LF pairs included.
    std::string before = "first\n";
    std::string after = "first\r\n";
    // Lines of 0 to 299 bytes make the file far larger than one 64 KiB piece, so a piece can end
    // on a CR whose LF opens the next. The first line's lone LF keeps the probe from taking the
    // file as DOS.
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
    // A folder is neither missing nor a link, so it is refused as TemporaryInTheWay before any
    // removal, and the file keeps its LF line ends.
    EXPECT_EQ(ConvertUnixToDos(path), 0);
    EXPECT_EQ(ReadBytes(path), "a\nb\n");

    // A missing path gives 0 and creates nothing; a folder gives 0 because it is not an ordinary
    // file.
    EXPECT_EQ(ConvertUnixToDos(dir / "missing.igs"), 0);
    EXPECT_FALSE(Exists(dir / "missing.igs"));
    EXPECT_EQ(ConvertUnixToDos(dir.Text()), 0);
}

TEST(ConvertLineEndsTest, SaysWhatBecameOfTheFile)
{
    TempDir dir;
    const std::string path = dir / "u.igs";
    WriteBytes(path, "a\nb\n");
    EXPECT_EQ(ConvertLineEnds(path).Status, ConversionStatus::Converted);
    EXPECT_EQ(ConvertLineEnds(path).Status, ConversionStatus::NothingToConvert);

    // Something other than a file in the temporary file's place: a failure that says so.
    const std::string blocked = dir / "b.igs";
    WriteBytes(blocked, "a\nb\n");
    std::filesystem::create_directory(blocked + "~!");
    const ConversionResult result = ConvertLineEnds(blocked);
    EXPECT_EQ(result.Status, ConversionStatus::TemporaryInTheWay);
    // The failure names the temporary path, not the input file.
    EXPECT_EQ(result.Path, blocked + "~!");
    EXPECT_EQ(ReadBytes(blocked), "a\nb\n");

    EXPECT_EQ(ConvertLineEnds(dir / "missing.igs").Status, ConversionStatus::NoSuchFile);
    EXPECT_EQ(ConvertLineEnds(dir.Text()).Status, ConversionStatus::NotOrdinaryFile);
}

#ifndef _WIN32
TEST(ConvertLineEndsTest, NamedPipeIsNeverOpened)
{
    // Opening a pipe for reading would wait for a writer for ever.
    TempDir dir;
    const std::string pipe = dir / "pipe.igs";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const ConversionResult result = ConvertLineEnds(pipe);
    // The pipe is reported as not ordinary before any open is tried.
    EXPECT_EQ(result.Status, ConversionStatus::NotOrdinaryFile);
}

TEST(ConvertLineEndsTest, KeepsPermissionBitsAndLinks)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    const std::string target = dir / "real/part.igs";
    WriteBytes(target, "a\nb\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string link = dir / "link.igs";
    std::filesystem::create_symlink(target, link);

    // The link is followed: the target in real/ is rewritten there, and the link itself stays a
    // symlink.
    EXPECT_EQ(ConvertLineEnds(link).Status, ConversionStatus::Converted);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(target), "a\r\nb\r\n");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The converted file takes the target's 0640 bits, not a default for new files.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // The temporary file was made beside the target, not beside the link.
    EXPECT_FALSE(Exists(link + "~!"));
    EXPECT_FALSE(Exists(target + "~!"));
}
#endif

} // namespace
} // namespace engine
