// What the scan and the line-end conversion rely on of the Win32 file calls: the file marks
// that make a file count as missing, and renames that replace or refuse an existing file.

#include "engine/io/file_io.h"
#include "engine/io/line_ends.h"
#include "engine/scan/scan.h"
#include "engine/testing/test_support.h"

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace engine {
namespace {

using testing::Card;
using testing::DosLines;
using testing::Exists;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Sets a file's marks for the test's duration; the folder can't be removed with a read-only
// file in it, so the marks are taken off again at the end.
class FileMarks
{
  public:
    // Sets the marks at once; a failed SetFileAttributesA only fails the expectation, and the
    // destructor still resets the path to FILE_ATTRIBUTE_NORMAL.
    FileMarks(std::string path, DWORD marks) : m_path(std::move(path))
    {
        EXPECT_TRUE(::SetFileAttributesA(m_path.c_str(), marks)) << m_path;
    }
    ~FileMarks() { ::SetFileAttributesA(m_path.c_str(), FILE_ATTRIBUTE_NORMAL); }
    // Not copyable, so no copy's destructor can reset the marks while this object still relies on
    // them.
    FileMarks(const FileMarks&) = delete;
    FileMarks& operator=(const FileMarks&) = delete;

  private:
    std::string m_path;
};

TEST(ExaminePathWin32Test, HiddenAndSystemFilesCountAsMissing)
{
    // Each case pairs a mark with the kind ExaminePath must report: only the hidden or system
    // mark, alone or with others, turns an existing file into Missing.
    struct Case
    {
        const char* name;
        DWORD marks;
        fileio::PathKind kind;
    };
    const Case cases[] = {
        {"ordinary", FILE_ATTRIBUTE_NORMAL, fileio::PathKind::OrdinaryFile},
        {"archive", FILE_ATTRIBUTE_ARCHIVE, fileio::PathKind::OrdinaryFile},
        {"read-only", FILE_ATTRIBUTE_READONLY, fileio::PathKind::OrdinaryFile},
        {"hidden", FILE_ATTRIBUTE_HIDDEN, fileio::PathKind::Missing},
        {"system", FILE_ATTRIBUTE_SYSTEM, fileio::PathKind::Missing},
        {"hidden, system and read-only",
         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY,
         fileio::PathKind::Missing},
    };
    TempDir dir;
    const std::string path = dir / "part.igs";
    WriteBytes(path, "x");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made inside the loop, so each case's marks are reset before the next case sets its own
        // on the same file.
        const FileMarks marks(path, c.marks);
        SystemError error;
        EXPECT_EQ(fileio::ExaminePath(path, error), c.kind);
        EXPECT_TRUE(fileio::AnyFileExists(path)) << "the file is there all the same";
    }

    SystemError error;
    // Beyond the marks, a folder is NotOrdinary, while a missing file and a file in a missing
    // folder are both Missing rather than a failure.
    EXPECT_EQ(fileio::ExaminePath(dir.Text(), error), fileio::PathKind::NotOrdinary);
    EXPECT_EQ(fileio::ExaminePath(dir / "missing.igs", error), fileio::PathKind::Missing);
    EXPECT_EQ(fileio::ExaminePath(dir / "missing\\part.igs", error), fileio::PathKind::Missing);
    EXPECT_FALSE(fileio::AnyFileExists(dir / "missing.igs"));
}

TEST(ScanWin32Test, HiddenAndSystemFilesAreNotScanned)
{
    for (const DWORD mark : {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM}) {
        SCOPED_TRACE(mark);
        TempDir dir;
        const std::string path = dir / "part.igs";
        // Two lines without their letter, then a Terminate line: an IGES file with faults.
        const std::string bytes = DosLines({"no letter", "no letter", Card("T line", 'T', 1)});
        WriteBytes(path, bytes);
        AnalysisState state;
        // The tally is preset to 3 so that a skipped file can be seen to leave it untouched, and a
        // scanned one to replace it.
        state.Tally(ErrorSlot::Total).Found = 3;
        state.Tally(ErrorSlot::MissingLine).Found = 3;
        {
            // Held in its own block, so the mark is taken off before the second scan below.
            const FileMarks marks(path, mark);
            const auto outcome = ScanIgesFile(path, state);
            ASSERT_TRUE(outcome.Result) << StatusCode(outcome.Problem.Status);
            // A marked file still yields a result, but an empty one, and no _Modi copy is written
            // beside it.
            EXPECT_EQ(*outcome.Result, AnalysisResult{});
            EXPECT_EQ(outcome.Fate, CopyFate::NotWritten);
            EXPECT_EQ(state.ErrorTotal(), 3) << "the tally is left alone";
            EXPECT_FALSE(Exists(dir / "part_Modi.igs"));
        }
        // The same file without the mark is scanned.
        const auto outcome = ScanIgesFile(path, state);
        ASSERT_TRUE(outcome.Result) << StatusCode(outcome.Problem.Status);
        EXPECT_EQ(outcome.Result->FileName, "part.igs");
        // Two, not 3 + 2: the scan replaces the preset tally with this file's count of its two
        // lines without their letter.
        EXPECT_EQ(state.ErrorTotal(), 2);
        // The scan only reads its input, so the bytes on disk stay as written.
        EXPECT_EQ(ReadBytes(path), bytes);
    }
}

TEST(RenameWin32Test, OnlyTheReplacingRenameTakesTheNameOfAnExistingFile)
{
    TempDir dir;
    const std::string from = dir / "from.igs";
    const std::string to = dir / "to.igs";
    WriteBytes(from, "new");
    WriteBytes(to, "old");

    SystemError error;
    // With to.igs present, the non-replacing rename refuses with NameTaken and both files keep
    // their content.
    EXPECT_FALSE(fileio::RenameNoReplace(from, to, error));
    EXPECT_EQ(error.Kind, SystemErrorKind::NameTaken);
    EXPECT_EQ(ReadBytes(from), "new");
    EXPECT_EQ(ReadBytes(to), "old");

    // The replacing rename takes the name: the old content is gone and from.igs no longer exists.
    EXPECT_TRUE(fileio::RenameReplacing(from, to, error)) << error;
    EXPECT_FALSE(Exists(from));
    EXPECT_EQ(ReadBytes(to), "new");

    EXPECT_TRUE(fileio::RenameNoReplace(to, from, error)) << error;
    EXPECT_EQ(ReadBytes(from), "new");
    EXPECT_FALSE(Exists(to));
}

TEST(RenameWin32Test, FailuresSayWhatIsMissing)
{
    TempDir dir;
    SystemError error;
    // Each failure names what is missing: a file for the removal and the rename's source, and the
    // folder for a file created in a folder that does not exist.
    EXPECT_FALSE(fileio::RemoveFile(dir / "missing.igs", error));
    EXPECT_EQ(error.Kind, SystemErrorKind::NoSuchFile);
    EXPECT_FALSE(fileio::RenameReplacing(dir / "missing.igs", dir / "other.igs", error));
    EXPECT_EQ(error.Kind, SystemErrorKind::NoSuchFile);
    fileio::OutputFile file;
    EXPECT_FALSE(file.Create(dir / "missing\\part.igs", error));
    EXPECT_EQ(error.Kind, SystemErrorKind::NoSuchFolder);
}

TEST(ConvertUnixToDosWin32Test, ConvertedFileReplacesTheFileInOneRename)
{
    TempDir dir;
    const std::string path = dir / "part.igs";
    WriteBytes(path, "a\nb\n");
    // A stale temporary from an earlier run must not stop the conversion: it is removed and the
    // converted file takes the name.
    WriteBytes(path + "~!", "stale");
    EXPECT_EQ(ConvertUnixToDos(path), 1);
    EXPECT_EQ(ReadBytes(path), "a\r\nb\r\n");
    EXPECT_FALSE(Exists(path + "~!"));
}

} // namespace
} // namespace engine
