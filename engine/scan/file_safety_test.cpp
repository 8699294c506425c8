// The input's lock and the check that it did not change while it was read: a file written, cut
// short or replaced under its name during the scan or the conversion is never swapped, nor is a
// copy of it kept; a second run waits for the lock or gives up, and the lock goes with the name
// to the converted file and the mended copy.

#include "engine/io/file_io.h"
#include "engine/io/input_lock.h"
#include "engine/io/line_ends.h"
#include "engine/scan/scan.h"
#include "engine/testing/fake_disk.h"
#include "engine/testing/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace engine {
namespace {

namespace fs = std::filesystem;
using testing::Card;
using testing::DiskCall;
using testing::FailingDisk;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

constexpr auto kLongWait = std::chrono::seconds(30);

// A file with a fault (one line too long) in several reading pieces.
std::string LargeFaultyFile()
{
    std::string text;
    for (int n = 1; text.size() < 2 * kScanPieceSize + kScanPieceSize / 2; ++n)
        text += Card("110,0.,0.,0.,1.,1.,0.;", 'P', n) + "\r\n";
    text += Card("T line", 'T', 1) + "\r\n";
    return text.insert(80, "  ");
}

std::map<std::string, std::string> Files(const TempDir& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        files[name] = entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                                         : ReadBytes(entry.path().string());
    }
    return files;
}

// The file's time of last write an hour back, so that a write in the test's second is seen.
void MakeOld(const std::string& path)
{
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
}

PathFacts Examined(const std::string& path)
{
    SystemError ignored;
    return SystemDisk().Examine(path, false, ignored);
}

enum class Change
{
    Truncate,          // cut to 0 bytes
    Append,            // bytes added at the end
    Overwrite,         // bytes written over, the size unchanged
    OverwriteTimeKept, // bytes written over, the size and the time of last write put back
    NewSave,           // a new file renamed over the name, as editors save
    Link,              // a link to another file put in the file's place
};

// Makes the change to `path`; answers what the folder then holds under the file's name.
std::string MakeChange(Change change, const std::string& path, const std::string& bytes,
                       FailingDisk& disk)
{
    switch (change) {
    case Change::Truncate:
        WriteBytes(path, "");
        return "";
    case Change::Append: {
        std::ofstream(path, std::ios::binary | std::ios::app) << "appended\r\n";
        return bytes + "appended\r\n";
    }
    case Change::Overwrite: {
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(0);
        file << "XXXXX";
        return "XXXXX" + bytes.substr(5);
    }
    case Change::OverwriteTimeKept: {
        const auto written = fs::last_write_time(path);
        const PathFacts before = Examined(path);
        {
            std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(0);
            file << "XXXXX";
        }
        fs::last_write_time(path, written);
        // The system moves the change time on every write, but in steps of its clock's tick,
        // which a write soon after another may not pass: the disk tells of the move.
        disk.AlterFacts(path, [before](PathFacts& facts) {
            if (facts.ChangeTime == before.ChangeTime)
                ++facts.ChangeTime;
        });
        return "XXXXX" + bytes.substr(5);
    }
    case Change::NewSave:
        WriteBytes(path + ".new", "new save");
        fs::rename(path + ".new", path);
        return "new save";
    case Change::Link: {
        const fs::path other = fs::path(path).parent_path() / "other.igs";
        WriteBytes(other.string(), "other");
        fs::remove(path);
        fs::create_symlink("other.igs", path);
        return "-> other.igs";
    }
    }
    return {};
}

struct ChangeCase
{
    const char* name;
    DiskCall call; // the change comes just before this call
    int number;    // from 1; -1 is the last such call of a scan without changes
    Change change;
    bool replace;
    bool writeCopy = true;
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScanChangeTest : public ::testing::TestWithParam<ChangeCase>
{
};

TEST_P(ScanChangeTest, NothingIsKeptOrSwappedAndTheRunFails)
{
    const ChangeCase& c = GetParam();
#ifdef _WIN32
    // Windows refuses to rename over a file held open, as the scan holds its input; links need
    // a privilege; times of writes may be coarse.
    if (c.change != Change::Truncate && c.change != Change::Append)
        GTEST_SKIP();
#endif
    const std::string bytes = LargeFaultyFile();
    TempDir dir;
    const std::string path = dir / "part.igs";
    WriteBytes(path, bytes);
    MakeOld(path);
    std::string changed;
    FailingDisk disk;
    ScanOptions options;
    options.OptCopyFile = c.replace;
    options.WriteCopy = c.writeCopy;
    options.FileSystem = &disk;
    const int number =
        c.number < 0 ? testing::CallsOfAScan(bytes, options, c.call) + 1 + c.number : c.number;
    disk.BeforeCall(c.call, number, [&] { changed = MakeChange(c.change, path, bytes, disk); });
    AnalysisState state;
    const ScanOutcome outcome = ScanIgesFile(path, state, options);

    EXPECT_EQ(outcome.Problem.Status, ScanStatus::InputChanged)
        << StatusCode(outcome.Problem.Status);
    EXPECT_EQ(outcome.Problem.Path, path);
    EXPECT_FALSE(outcome.Result);
    EXPECT_EQ(outcome.Fate, CopyFate::NotWritten);
    // The file's new state stands as the change left it; no copy, backup or temporary file.
    std::map<std::string, std::string> expected{{"part.igs", changed}};
    if (c.change == Change::Link)
        expected["other.igs"] = "other";
    EXPECT_EQ(Files(dir), expected);
}

// Reads: 1 the first piece, 2 the second (while the first is scanned), -1 (the last) finds the
// end. Rename 1 gives the copy its name, after the reading and before the swap.
const ChangeCase kChangeCases[] = {
    {"TruncatedWhileRead", DiskCall::Read, 2, Change::Truncate, false},
    {"AppendedWhileRead", DiskCall::Read, 2, Change::Append, false},
    {"OverwrittenWhileRead", DiskCall::Read, 2, Change::Overwrite, false},
    {"OverwrittenWithItsTimeKeptWhileRead", DiskCall::Read, 2, Change::OverwriteTimeKept, true},
    {"OverwrittenWithItsTimeKeptBeforeTheSwap", DiskCall::Rename, 1, Change::OverwriteTimeKept,
     true},
    {"NewSaveWhileRead", DiskCall::Read, 2, Change::NewSave, true},
    {"NewSaveWhileReadWithoutCopy", DiskCall::Read, 2, Change::NewSave, false, false},
    {"AppendedAtTheEnd", DiskCall::Read, -1, Change::Append, true},
    {"NewSaveBeforeTheSwap", DiskCall::Rename, 1, Change::NewSave, true},
    {"OverwrittenBeforeTheSwap", DiskCall::Rename, 1, Change::Overwrite, true},
    {"LinkPutInItsPlaceBeforeTheSwap", DiskCall::Rename, 1, Change::Link, true},
};

INSTANTIATE_TEST_SUITE_P(Disk, ScanChangeTest, ::testing::ValuesIn(kChangeCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ConversionChangeTest, FileWrittenWhileConvertedIsNotReplaced)
{
    std::string bytes;
    for (int i = 0; bytes.size() < 200000; ++i)
        bytes += "line " + std::to_string(i) + "\n";
#ifdef _WIN32
    // Windows refuses to rename over a file held open.
    const Change changes[] = {Change::Append};
#else
    const Change changes[] = {Change::Append, Change::NewSave, Change::OverwriteTimeKept};
#endif
    for (const Change change : changes) {
        SCOPED_TRACE(static_cast<int>(change));
        TempDir dir;
        const std::string path = dir / "unix.igs";
        WriteBytes(path, bytes);
        MakeOld(path);
        std::string changed;
        FailingDisk disk;
        // Read 1 is the first 255 bytes, read 2 the next piece.
        disk.BeforeCall(DiskCall::Read, 2,
                        [&] { changed = MakeChange(change, path, bytes, disk); });
        const ConversionResult result = ConvertLineEnds(path, disk);
        EXPECT_EQ(result.Status, ConversionStatus::InputChanged);
        EXPECT_EQ(Files(dir), (std::map<std::string, std::string>{{"unix.igs", changed}}));
    }
}

// ---------------------------------------------------------------------------------------------
// The lock.

// A lock held by "another process": a lock of its own on the file, which the run's lock
// conflicts with as it would with another program's.
struct Holder
{
    Holder(const std::string& path, bool exclusive)
    {
        SystemError error;
        EXPECT_EQ(lock.Lock(path, exclusive, error), fileio::LockOutcome::Locked)
            << static_cast<int>(error.Kind);
    }
    fileio::FileLock lock;
};

// Whether another holder could lock the file at `path` now.
bool Lockable(const std::string& path, bool exclusive = true)
{
    fileio::FileLock probe;
    SystemError error;
    return probe.Lock(path, exclusive, error) == fileio::LockOutcome::Locked;
}

TEST(InputLockTest, SharedLocksGoTogetherAndAnExclusiveOneStandsAlone)
{
    TempDir dir;
    const std::string path = dir / "part.igs";
    WriteBytes(path, "x");
    const struct
    {
        const char* name;
        bool holderExclusive;
        LockMode mode;
        InputLock::Result result;
    } cases[] = {
        {"shared beside shared", false, LockMode::Shared, InputLock::Result::Locked},
        {"exclusive beside shared", false, LockMode::Exclusive, InputLock::Result::Busy},
        {"shared beside exclusive", true, LockMode::Shared, InputLock::Result::Busy},
        {"exclusive beside exclusive", true, LockMode::Exclusive, InputLock::Result::Busy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Holder holder(path, c.holderExclusive);
        InputLock lock;
        bool waited = false;
        EXPECT_EQ(lock.Acquire(SystemDisk(), path, c.mode, std::chrono::milliseconds(0),
                               [&] { waited = true; }),
                  c.result);
        EXPECT_EQ(lock.Held(), c.result == InputLock::Result::Locked);
        EXPECT_FALSE(waited) << "no wait at all";
    }
    // Nothing to lock: the run goes on and says what the path names.
    InputLock lock;
    EXPECT_EQ(lock.Acquire(SystemDisk(), dir / "missing.igs", LockMode::Exclusive),
              InputLock::Result::Unlocked);
    EXPECT_EQ(lock.Acquire(SystemDisk(), dir.Text(), LockMode::Exclusive),
              InputLock::Result::Unlocked);
}

TEST(InputLockTest, WaitsForTheHolderToLetGo)
{
    TempDir dir;
    const std::string path = dir / "part.igs";
    WriteBytes(path, "x");
    Holder holder(path, true);
    InputLock lock;
    int waits = 0;
    // The holder lets go once the lock is waited for: the wait then ends with the lock.
    EXPECT_EQ(lock.Acquire(SystemDisk(), path, LockMode::Exclusive, kLongWait,
                           [&] {
                               ++waits;
                               holder.lock.Unlock();
                           }),
              InputLock::Result::Locked);
    EXPECT_EQ(waits, 1);
    EXPECT_FALSE(Lockable(path));
    lock.Release();
    EXPECT_TRUE(Lockable(path));
}

#ifndef _WIN32
// (Windows refuses to rename over a file held open: there the name can't go to another file.)
TEST(InputLockTest, FileThatTookTheNameMeanwhileIsTheOneLocked)
{
    // Between the opening and the check, another run swapped its copy in: the lock taken on
    // the file that lost the name is let go and the new file is locked.
    TempDir dir;
    const std::string path = dir / "part.igs";
    WriteBytes(path, "old");
    FailingDisk disk;
    disk.BeforeCall(DiskCall::Examine, 1, [&] {
        WriteBytes(path + ".new", "new");
        fs::rename(path + ".new", path);
    });
    InputLock lock;
    EXPECT_EQ(lock.Acquire(disk, path, LockMode::Exclusive, kLongWait), InputLock::Result::Locked);
    EXPECT_EQ(disk.Calls(DiskCall::Lock), 2);
    EXPECT_FALSE(Lockable(path));
}
#endif

TEST(InputLockTest, ScanAndConversionRefuseAFileLockedByAnother)
{
    TempDir dir;
    const std::string path = dir / "part.igs";
    const std::string bytes = LargeFaultyFile();
    WriteBytes(path, bytes);
    for (const bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "exclusive holder" : "shared holder");
        Holder holder(path, exclusive);
        ScanOptions options;
        options.OptCopyFile = true;
        options.LockWait = std::chrono::milliseconds(0);
        AnalysisState state;
        const ScanOutcome outcome = ScanIgesFile(path, state, options);
        EXPECT_EQ(outcome.Problem.Status, ScanStatus::InputLocked);
        EXPECT_EQ(outcome.Problem.Path, path);
        EXPECT_FALSE(outcome.Result);
        const ConversionResult conversion =
            ConvertLineEnds(path, SystemDisk(), nullptr, std::chrono::milliseconds(0));
        EXPECT_EQ(conversion.Status, ConversionStatus::InputLocked);
        EXPECT_EQ(Files(dir), (std::map<std::string, std::string>{{"part.igs", bytes}}));
    }
    // A read-only scan goes ahead beside another reader.
    Holder reader(path, false);
    ScanOptions readOnly;
    readOnly.WriteCopy = false;
    readOnly.LockWait = std::chrono::milliseconds(0);
    AnalysisState state;
    const ScanOutcome outcome = ScanIgesFile(path, state, readOnly);
    EXPECT_TRUE(outcome.Result) << StatusCode(outcome.Problem.Status);
}

TEST(InputLockTest, LockGoesWithTheNameToTheConvertedFileAndTheMendedCopy)
{
    TempDir dir;
    const std::string path = dir / "part.igs";
    std::string bytes = LargeFaultyFile();
    std::string unix;
    for (const char c : bytes) {
        if (c != '\r')
            unix += c;
    }
    WriteBytes(path, unix);
    InputLock lock;
    ASSERT_EQ(lock.Acquire(SystemDisk(), path, LockMode::Exclusive), InputLock::Result::Locked);
    EXPECT_EQ(ConvertLineEnds(path, SystemDisk(), &lock).Status, ConversionStatus::Converted);
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_FALSE(Lockable(path, false)) << "the converted file is locked";

    ScanOptions options;
    options.OptCopyFile = true;
    options.Lock = &lock;
    AnalysisState state;
    const ScanOutcome outcome = ScanIgesFile(path, state, options);
    ASSERT_EQ(outcome.Fate, CopyFate::Replaced) << StatusCode(outcome.Problem.Status);
    EXPECT_EQ(ReadBytes(dir / "part.back"), bytes);
    EXPECT_FALSE(Lockable(path, false)) << "the mended copy under the name is locked";
    lock.Release();
    EXPECT_TRUE(Lockable(path));
}

} // namespace
} // namespace engine
