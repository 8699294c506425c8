// The whole file written under a temporary name and renamed over the old one: every failure
// leaves the old file byte for byte and no temporary file; a name held by anything but an
// ordinary file is left alone.

#include "engine/io/whole_file.h"
#include "engine/testing/fake_disk.h"
#include "engine/testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace engine {
namespace {

using testing::DiskCall;
using testing::FailingDisk;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;
namespace fs = std::filesystem;

const SystemError kFailure{SystemErrorKind::NoSpace, 28};
constexpr const char* kNewBytes = "{\"path\":\"part.igs\"}\n";

struct FailureCase
{
    const char* Name;
    DiskCall Call;
    bool OldFileThere;
    WholeFileStatus Status;
    bool NamesTemporary; // the result names the temporary file, not the target
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.Name;
}

class WholeFileFailure : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(WholeFileFailure, LeavesTheOldFileAndNoTemporary)
{
    const FailureCase& c = GetParam();
    TempDir dir;
    const std::string target = dir / "report.json";
    if (c.OldFileThere)
        WriteBytes(target, "old report\n");
    const auto before = testing::FilesIn(dir.Path());

    FailingDisk disk;
    disk.FailAt(c.Call, 1, kFailure);
    const WholeFileResult result = WriteWholeFile(disk, target, kNewBytes);

    EXPECT_EQ(result.Status, c.Status);
    EXPECT_EQ(result.Error, kFailure);
    if (c.NamesTemporary) {
        EXPECT_EQ(result.Path.rfind(target + "~", 0), 0u) << result.Path;
        EXPECT_EQ(result.Path.size(), target.size() + 7);
    } else {
        EXPECT_EQ(result.Path, target);
    }
    EXPECT_EQ(result.Target, c.Status == WholeFileStatus::CannotRename ? target : "");
    EXPECT_EQ(testing::FilesIn(dir.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    EachCall, WholeFileFailure,
    ::testing::Values(
        FailureCase{"ExamineReplacing", DiskCall::Examine, true, WholeFileStatus::CannotExamine,
                    false},
        FailureCase{"CreateReplacing", DiskCall::CreateNew, true, WholeFileStatus::CannotCreate,
                    false},
        FailureCase{"CreateNew", DiskCall::CreateNew, false, WholeFileStatus::CannotCreate, false},
        FailureCase{"WriteReplacing", DiskCall::Write, true, WholeFileStatus::CannotWrite, true},
        FailureCase{"WriteNew", DiskCall::Write, false, WholeFileStatus::CannotWrite, true},
        FailureCase{"SyncReplacing", DiskCall::Sync, true, WholeFileStatus::CannotWrite, true},
        FailureCase{"CloseReplacing", DiskCall::Close, true, WholeFileStatus::CannotWrite, true},
        FailureCase{"RenameReplacing", DiskCall::Rename, true, WholeFileStatus::CannotRename, true},
        FailureCase{"RenameNew", DiskCall::Rename, false, WholeFileStatus::CannotRename, true}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST(WholeFile, ReplacesOrCreatesTheFileWithTheBytesInFull)
{
    for (const bool oldFileThere : {false, true}) {
        SCOPED_TRACE(oldFileThere ? "replacing" : "new");
        TempDir dir;
        const std::string target = dir / "report.txt";
        if (oldFileThere)
            WriteBytes(target, std::string(10000, 'x'));
        FailingDisk disk;
        const WholeFileResult result = WriteWholeFile(disk, target, kNewBytes);
        EXPECT_TRUE(result.Written());
        EXPECT_EQ(result, WholeFileResult{});
        EXPECT_EQ(testing::FilesIn(dir.Path()),
                  (std::map<std::string, std::string>{{"report.txt", kNewBytes}}));
        EXPECT_EQ(disk.Calls(DiskCall::Sync), 1);
    }
}

TEST(WholeFile, EmptyContentMakesAnEmptyFile)
{
    TempDir dir;
    const std::string target = dir / "empty.txt";
    WriteBytes(target, "old");
    EXPECT_TRUE(WriteWholeFile(SystemDisk(), target, "").Written());
    EXPECT_EQ(testing::FilesIn(dir.Path()),
              (std::map<std::string, std::string>{{"empty.txt", ""}}));
}

#ifndef _WIN32
TEST(WholeFile, KeepsTheReplacedFilesPermissionBits)
{
    TempDir dir;
    const std::string target = dir / "report.json";
    WriteBytes(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(WriteWholeFile(SystemDisk(), target, kNewBytes).Written());
    struct stat st
    {
    };
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadBytes(target), kNewBytes);
}

TEST(WholeFile, NeverWritesThroughALinkNorOverAFolder)
{
    TempDir dir;
    const std::string linked = dir / "linked.json";
    WriteBytes(linked, "linked file");
    const std::string link = dir / "link.json";
    fs::create_symlink(linked, link);
    const std::string folder = dir / "folder.json";
    fs::create_directory(folder);

    for (const std::string& target : {link, folder}) {
        SCOPED_TRACE(target);
        const WholeFileResult result = WriteWholeFile(SystemDisk(), target, kNewBytes);
        EXPECT_EQ(result, (WholeFileResult{WholeFileStatus::NotOrdinaryFile, target, {}, {}}));
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(ReadBytes(linked), "linked file");
    EXPECT_EQ(fs::directory_iterator(folder), fs::directory_iterator());
    std::size_t names = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Path()))
        ++names;
    EXPECT_EQ(names, 3u);
}
#endif

} // namespace
} // namespace engine
