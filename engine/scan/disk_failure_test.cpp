// Every failure branch of the scan and of the line-end conversion, through a disk that fails a
// chosen call: the outcome, the record, which files exist afterwards with which bytes, and that
// the input is byte for byte unchanged.

#include "engine/io/line_ends.h"
#include "engine/scan/scan.h"
#include "engine/testing/fake_disk.h"
#include "engine/testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace engine {
namespace {

using testing::CallsOfAScan;
using testing::Card;
using testing::DiskCall;
using testing::FailingDisk;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The system's answer of every failure the disk makes.
const SystemError kFailure{SystemErrorKind::NoSpace, 28};

// A sound file of about 5 MB: several reading pieces, the last one short.
std::string LargeSoundFile()
{
    std::string text;
    const std::size_t size = 2 * kScanPieceSize + kScanPieceSize / 2;
    for (int n = 1; text.size() < size; ++n)
        text += Card("110,0.,0.,0.,1.,1.,0.;", 'P', n) + "\r\n";
    return text + Card("T line", 'T', 1) + "\r\n";
}

// The same with one line too long near its start: a file with a fault, whose copy is kept.
std::string LargeFaultyFile()
{
    std::string text = LargeSoundFile();
    return text.insert(80, "  ");
}

// The number of lines that end within the first `bytes` bytes.
std::uint32_t LinesWithin(const std::string& text, std::size_t bytes)
{
    return static_cast<std::uint32_t>(
        std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(bytes), '\r'));
}

// Scans the file at `path` on `disk`, call `number` of `call` failing (0: none fails).
ScanOutcome ScanFailing(const std::string& path, FailingDisk& disk, DiskCall call, int number,
                        AnalysisState& state)
{
    disk.FailAt(call, number, kFailure);
    ScanOptions options;
    options.FileSystem = &disk;
    return ScanIgesFile(path, state, options);
}

struct ScanFailureCase
{
    const char* name = "";
    DiskCall call = DiskCall::Examine;
    // From 1; -1 is the last such call of a scan without failures, -2 the one before.
    int number = 0;
    bool faulty = false;  // the input has a fault (its copy is kept or swapped in)
    bool replace = false; // the swap is asked for
    ScanStatus status = ScanStatus::Complete;
    bool record = false;   // the outcome carries a record and its findings
    bool passedOn = false; // a failure is passed on to the caller
    // Files besides the input afterwards: "copy" (the mended copy under its name), "backup".
    bool copyKept = false;
    bool inputIsBackup = false; // the input's bytes are under the backup name and the input's name
    bool temporaryLeft = false; // the copy's temporary file could not be removed
    bool atFirstFault = false;  // the copy is started at the first fault, not the first line
};

void PrintTo(const ScanFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScanFailureTest : public ::testing::TestWithParam<ScanFailureCase>
{
};

TEST_P(ScanFailureTest, LeavesTheInputAndTellsTheTruth)
{
    const ScanFailureCase& c = GetParam();
    const std::string bytes = c.faulty ? LargeFaultyFile() : LargeSoundFile();
    TempDir dir;
    const std::string path = dir / "part.igs";
    WriteBytes(path, bytes);

    FailingDisk disk;
    ScanOptions options;
    options.OptCopyFile = c.replace;
    options.FileSystem = &disk;
    options.CopyFromTheStart = !c.atFirstFault;
    disk.FailAt(c.call,
                c.number < 0 ? CallsOfAScan(bytes, options, c.call) + 1 + c.number : c.number,
                kFailure);
    AnalysisState state;
    const ScanOutcome outcome = ScanIgesFile(path, state, options);

    EXPECT_EQ(outcome.Problem.Status, c.status) << StatusCode(outcome.Problem.Status);
    EXPECT_EQ(outcome.Result.has_value(), c.record);
    EXPECT_EQ(outcome.Failed(), c.passedOn);
    if (c.passedOn) {
        // The system's word stays with the failure.
        EXPECT_EQ(outcome.Problem.Error, kFailure);
    }
    if (c.record && c.faulty) {
        // The findings stay with the record, also when a failure came after the reading.
        EXPECT_EQ(outcome.Findings.Count(FindingCode::LineTooLong), 1u);
    }

    auto files = testing::FilesIn(dir.Path());
    // The input is never written: its bytes stand under its own name or, after a swap that
    // could not be undone, under the backup name.
    EXPECT_EQ(files[c.inputIsBackup ? "part.back" : "part.igs"], bytes);
    files.erase("part.igs");
    files.erase("part.back");
    if (c.copyKept) {
        ASSERT_TRUE(files.count("part_Modi.igs")) << c.name;
        const std::string copy = files["part_Modi.igs"];
        if (outcome.Result && outcome.Result->StoppedAtLine > 0) {
            // A cut-short copy holds the lines before the failing one, as mended.
            const std::string full = c.faulty ? LargeSoundFile() : bytes;
            EXPECT_EQ(full.compare(0, copy.size(), copy), 0);
            EXPECT_EQ(LinesWithin(copy, copy.size()), outcome.Result->StoppedAtLine - 1);
        }
        files.erase("part_Modi.igs");
    }
    // No temporary file and no other copy is left behind (but the one that could not be
    // removed, which the failure names).
    for (const auto& [name, content] : files) {
        if (c.temporaryLeft && name.starts_with("part_Modi.igs~")) {
            EXPECT_EQ(outcome.Problem.Path, dir / name);
            continue;
        }
        ADD_FAILURE() << "left behind: " << name;
    }

    if (outcome.Result) {
        const AnalysisResult& r = *outcome.Result;
        const bool stopped = !c.passedOn && c.status != ScanStatus::Complete;
        EXPECT_EQ(r.StoppedAtLine != 0, stopped);
        if (stopped) {
            EXPECT_EQ(r.Stop, outcome.Problem);
        }
        EXPECT_EQ(state.Tally(ErrorSlot::ScanStopped).Found, stopped ? 1 : 0);
    }
}

// The file is read in several pieces: read 1 is the first, read -2 (from the end) the last, and
// read -1 finds the end. The copy is written as pieces fill (writes 1 and 2) and at the end
// (write 3). A sound file's copy is closed and removed, never synced; a faulty file's is synced,
// closed and renamed: rename 1 gives the copy its name, 2 moves the input to the backup, 3 the
// copy to the input's name (4 undoes 2). Examine: 1 the input, 2 the input again once it is locked,
// 3 the input's name itself (a link?), 4 the copy's name, 5 the input after the reading, 6 the
// input just before the swap. Lock 1 is the input's.
// clang-format off
const ScanFailureCase kScanFailureCases[] = {
    {.name = "ReadFailsInTheFirstPiece", .call = DiskCall::Read, .number = 1,
     .status = ScanStatus::ReadFailed, .record = true, .copyKept = true},
    {.name = "ReadFailsInAMiddlePiece", .call = DiskCall::Read, .number = 2,
     .status = ScanStatus::ReadFailed, .record = true, .copyKept = true},
    {.name = "ReadFailsInTheLastPiece", .call = DiskCall::Read, .number = -2,
     .status = ScanStatus::ReadFailed, .record = true, .copyKept = true},
    {.name = "ReadFailsAtTheEnd", .call = DiskCall::Read, .number = -1,
     .status = ScanStatus::ReadFailed, .record = true, .copyKept = true},
    {.name = "WriteFailsInTheFirstPiece", .call = DiskCall::Write, .number = 1,
     .status = ScanStatus::CopyWriteFailed, .record = true},
    {.name = "WriteFailsInAMiddlePiece", .call = DiskCall::Write, .number = 2,
     .status = ScanStatus::CopyWriteFailed, .record = true},
    {.name = "WriteFailsInTheLastPiece", .call = DiskCall::Write, .number = 3,
     .status = ScanStatus::CopyWriteFailed, .record = true},
    {.name = "SyncFails", .call = DiskCall::Sync, .number = 1, .faulty = true,
     .status = ScanStatus::CopyWriteFailed, .record = true},
    {.name = "CloseFails", .call = DiskCall::Close, .number = 1,
     .status = ScanStatus::CopyWriteFailed, .record = true},
    {.name = "InputCannotBeExamined", .call = DiskCall::Examine, .number = 1,
     .status = ScanStatus::CannotExamine, .passedOn = true},
    {.name = "LockedInputCannotBeExamined", .call = DiskCall::Examine, .number = 2,
     .status = ScanStatus::Complete, .record = true},
    {.name = "InputNameCannotBeExamined", .call = DiskCall::Examine, .number = 3,
     .status = ScanStatus::CannotExamine, .passedOn = true},
    {.name = "CopyNameCannotBeExamined", .call = DiskCall::Examine, .number = 4,
     .status = ScanStatus::CannotCreateCopy, .passedOn = true},
    {.name = "InputCannotBeExaminedAfterTheReading", .call = DiskCall::Examine, .number = 5,
     .faulty = true, .status = ScanStatus::CannotExamine, .passedOn = true},
    {.name = "InputCannotBeExaminedBeforeTheSwap", .call = DiskCall::Examine, .number = 6,
     .faulty = true, .replace = true, .status = ScanStatus::CannotExamine, .passedOn = true},
    {.name = "LockFailsAndTheScanGoesOnWithoutIt", .call = DiskCall::Lock, .number = 1,
     .faulty = true, .replace = true, .status = ScanStatus::Complete, .record = true,
     .inputIsBackup = true},
    {.name = "InputCannotBeOpened", .call = DiskCall::OpenForReading, .number = 1,
     .status = ScanStatus::CannotOpenInput, .passedOn = true},
    // A copy that cannot be created (a read-only disk) leaves the analysis as without a copy;
    // the failure is told when the file needed the copy, and nothing is swapped in.
    {.name = "SoundFileWhoseCopyCannotBeCreated", .call = DiskCall::CreateNew, .number = 1,
     .status = ScanStatus::Complete, .record = true},
    {.name = "FaultyFileWhoseCopyCannotBeCreated", .call = DiskCall::CreateNew, .number = 1,
     .faulty = true, .replace = true, .status = ScanStatus::CannotCreateCopy, .record = true,
     .passedOn = true},
    {.name = "CopyCannotTakeItsName", .call = DiskCall::Rename, .number = 1, .faulty = true,
     .status = ScanStatus::CannotPublishCopy, .record = true, .passedOn = true},
    {.name = "CleanCopyCannotBeRemoved", .call = DiskCall::Remove, .number = 1,
     .status = ScanStatus::CannotRemoveCopy, .record = true, .passedOn = true,
     .temporaryLeft = true},
    {.name = "FaultyFileCopyCannotBeClosed", .call = DiskCall::Close, .number = 1, .faulty = true,
     .status = ScanStatus::CopyWriteFailed, .record = true},
    {.name = "FaultyFileKeepsItsCopy", .call = DiskCall::Rename, .number = 0, .faulty = true,
     .status = ScanStatus::Complete, .record = true, .copyKept = true},
    {.name = "SwapFirstRenameFails", .call = DiskCall::Rename, .number = 2, .faulty = true,
     .replace = true, .status = ScanStatus::CannotRenameToBackup, .record = true, .passedOn = true,
     .copyKept = true},
    {.name = "SwapSecondRenameFailsAndIsUndone", .call = DiskCall::Rename, .number = 3,
     .faulty = true, .replace = true, .status = ScanStatus::CannotRenameCopyToInput, .record = true,
     .passedOn = true, .copyKept = true},

    // The copy started at the first fault: a sound file creates none; a faulty file is read
    // again from its start (open 2; its fault near the start is in read 1, read 2 the piece
    // read ahead meanwhile, so reads 3 to 6 are the second reading) with the copy created then. A file that cannot be read before a
    // fault shows gets no copy.
    {.name = "SoundFileCreatesNoCopy", .call = DiskCall::CreateNew, .number = 1,
     .status = ScanStatus::Complete, .record = true, .atFirstFault = true},
    {.name = "CopyCannotBeCreatedAtTheFirstFault", .call = DiskCall::CreateNew, .number = 1,
     .faulty = true, .replace = true, .status = ScanStatus::CannotCreateCopy, .record = true,
     .passedOn = true, .atFirstFault = true},
    {.name = "InputCannotBeOpenedAgainForTheCopy", .call = DiskCall::OpenForReading, .number = 2,
     .faulty = true, .status = ScanStatus::CannotOpenInput, .passedOn = true,
     .atFirstFault = true},
    {.name = "ReadFailsBeforeAnyFault", .call = DiskCall::Read, .number = 1,
     .status = ScanStatus::ReadFailed, .record = true, .atFirstFault = true},
    {.name = "ReadFailsAfterTheFirstFault", .call = DiskCall::Read, .number = 4, .faulty = true,
     .status = ScanStatus::ReadFailed, .record = true, .copyKept = true, .atFirstFault = true},
    {.name = "FaultyFileKeepsItsCopyStartedAtItsFault", .call = DiskCall::Rename, .number = 0,
     .faulty = true, .status = ScanStatus::Complete, .record = true, .copyKept = true,
     .atFirstFault = true},
    {.name = "SwapOfACopyStartedAtItsFault", .call = DiskCall::Rename, .number = 0,
     .faulty = true, .replace = true, .status = ScanStatus::Complete, .record = true,
     .inputIsBackup = true, .atFirstFault = true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Disk, ScanFailureTest, ::testing::ValuesIn(kScanFailureCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A small file's copy has one buffer sized to the file, written as it fills: short records grow
// into cards four times their size. The copy is whole; a failed write of it leaves none.
TEST(ScanFailureTest, SmallFileWhoseCopyOutgrowsItsBuffer)
{
    std::string bytes;
    std::string mended;
    for (int n = 1; n <= 600; ++n) {
        char tail[9];
        std::snprintf(tail, sizeof tail, "S%07d", n);
        bytes += std::string("start ") + tail + "\n";
        mended += Card("start", 'S', n) + "\r\n";
    }
    for (const int failingWrite : {0, 1, 3}) {
        SCOPED_TRACE(failingWrite);
        TempDir dir;
        const std::string path = dir / "part.igs";
        WriteBytes(path, bytes);
        FailingDisk disk;
        AnalysisState state;
        const ScanOutcome outcome = ScanFailing(path, disk, DiskCall::Write, failingWrite, state);
        ASSERT_TRUE(outcome.Result);
        if (failingWrite == 0) {
            EXPECT_EQ(outcome.Fate, CopyFate::Kept);
            EXPECT_TRUE(ReadBytes(dir / "part_Modi.igs") == mended);
            EXPECT_GE(disk.Calls(DiskCall::Write), 4) << "more than one buffer's worth";
        } else {
            EXPECT_EQ(outcome.Problem.Status, ScanStatus::CopyWriteFailed);
            EXPECT_EQ(testing::FilesIn(dir.Path()).size(), 1u) << "no copy and no temporary file";
        }
        EXPECT_EQ(ReadBytes(path), bytes);
    }
}

// Each piece of a kept copy is handed to the disk as it is written, a hint without an answer:
// whether the system takes it or not, the copy is the same and the scan ends as well.
TEST(ScanFailureTest, CopyHandedToTheDiskPieceByPieceWhateverTheSystemDoesWithIt)
{
    const std::string bytes = LargeFaultyFile();
    std::string copies[2];
    for (const int failingHint : {0, 1}) {
        SCOPED_TRACE(failingHint);
        TempDir dir;
        const std::string path = dir / "part.igs";
        WriteBytes(path, bytes);
        FailingDisk disk;
        AnalysisState state;
        const ScanOutcome outcome =
            ScanFailing(path, disk, DiskCall::StartWriteback, failingHint, state);
        ASSERT_TRUE(outcome.Result);
        EXPECT_EQ(outcome.Problem.Status, ScanStatus::Complete);
        EXPECT_EQ(outcome.Fate, CopyFate::Kept);
        EXPECT_GE(disk.Calls(DiskCall::StartWriteback), 1);
        EXPECT_EQ(disk.Calls(DiskCall::Sync), 1);
        copies[failingHint] = ReadBytes(outcome.CopyPath);
    }
    EXPECT_TRUE(copies[0] == copies[1]);
}

TEST(ScanFailureTest, SwapThatCannotBeUndoneLeavesTheInputAsBackup)
{
    // The second rename of the swap fails and so does the one that would undo the first: the
    // input's bytes stay under the backup name, the copy under its own, and the failure says so.
    const std::string bytes = LargeFaultyFile();
    TempDir dir;
    const std::string path = dir / "part.igs";
    WriteBytes(path, bytes);
    class TwoFailures final : public Disk
    {
      public:
        PathFacts Examine(const std::string& p, bool f, SystemError& e) override
        {
            return SystemDisk().Examine(p, f, e);
        }
        std::string ResolveLinks(const std::string& p, SystemError& e) override
        {
            return SystemDisk().ResolveLinks(p, e);
        }
        std::unique_ptr<DiskReader> OpenForReading(const std::string& p, SystemError& e) override
        {
            return SystemDisk().OpenForReading(p, e);
        }
        std::unique_ptr<DiskWriter> CreateNew(const std::string& p, const PathFacts* l,
                                              SystemError& e, bool* t) override
        {
            return SystemDisk().CreateNew(p, l, e, t);
        }
        bool Rename(const std::string& from, const std::string& to, bool replace,
                    SystemError& e) override
        {
            if (++m_renames >= 3) {
                e = kFailure;
                return false;
            }
            return SystemDisk().Rename(from, to, replace, e);
        }
        bool Remove(const std::string& p, SystemError& e) override
        {
            return SystemDisk().Remove(p, e);
        }
        std::unique_ptr<DiskLock> Lock(const std::string& p, bool x, LockStatus& s,
                                       SystemError& e) override
        {
            return SystemDisk().Lock(p, x, s, e);
        }

      private:
        int m_renames = 0;
    } disk;
    ScanOptions options;
    options.OptCopyFile = true;
    options.FileSystem = &disk;
    AnalysisState state;
    const ScanOutcome outcome = ScanIgesFile(path, state, options);
    EXPECT_EQ(outcome.Problem.Status, ScanStatus::CannotRenameCopyToInput);
    EXPECT_FALSE(testing::Exists(path));
    EXPECT_EQ(ReadBytes(dir / "part.back"), bytes);
    EXPECT_EQ(ReadBytes(dir / "part_Modi.igs"), LargeSoundFile());
}

TEST(ScanFailureTest, StoppedScanWhoseCopyCannotBeFinishedLeavesNoCopy)
{
    // The reading stops at a line (a sequence number beyond 32 bits) and the last write of the
    // copy fails too: the failure is passed on with the record of what was read, and no
    // partial copy stays behind.
    TempDir dir;
    const std::string path = dir / "part.igs";
    const std::string bytes =
        Card("110,0.,0.,0.,1.,1.,0.;", 'P', 1) + "\r\n" + std::string(72, ' ') + "P99999999999\r\n";
    WriteBytes(path, bytes);
    FailingDisk disk;
    AnalysisState state;
    const ScanOutcome outcome = ScanFailing(path, disk, DiskCall::Write, 1, state);
    EXPECT_EQ(outcome.Problem.Status, ScanStatus::CannotFinishCopy);
    ASSERT_TRUE(outcome.Result);
    EXPECT_EQ(outcome.Result->StoppedAtLine, 2u);
    EXPECT_EQ(outcome.Result->PLineCount, 1);
    EXPECT_EQ(outcome.Findings.Count(FindingCode::ScanStopped), 1u);
    EXPECT_EQ(outcome.Fate, CopyFate::NotWritten);
    EXPECT_EQ(testing::FilesIn(dir.Path()),
              (std::map<std::string, std::string>{{"part.igs", bytes}}));
}

struct ConversionFailureCase
{
    const char* name;
    DiskCall call;
    int number;
};

void PrintTo(const ConversionFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConversionFailureTest : public ::testing::TestWithParam<ConversionFailureCase>
{
};

TEST_P(ConversionFailureTest, LeavesTheFileAsItWas)
{
    const ConversionFailureCase& c = GetParam();
    std::string bytes;
    for (int i = 0; bytes.size() < 200000; ++i)
        bytes += "line " + std::to_string(i) + "\n";
    TempDir dir;
    const std::string path = dir / "unix.igs";
    WriteBytes(path, bytes);
    WriteBytes(path + "~!", "stale");
    FailingDisk disk;
    disk.FailAt(c.call, c.number, kFailure);
    const ConversionResult result = ConvertLineEnds(path, disk);
    EXPECT_TRUE(result.Failed());
    EXPECT_EQ(result.Error, kFailure);
    auto files = testing::FilesIn(dir.Path());
    EXPECT_EQ(files["unix.igs"], bytes);
    files.erase("unix.igs");
    // The stale temporary file may be gone or still there; nothing else is left.
    files.erase("unix.igs~!");
    EXPECT_TRUE(files.empty());
}

// Examine: 1 the file, 2 the file again once it is locked, 3 whether it is a link, 4 the file
// before it is read, 5 the temporary name, 6 the file before the rename. Reads: 1 the first 255
// bytes, 2 the next piece. Writes: one per piece of 64 KB.
const ConversionFailureCase kConversionFailureCases[] = {
    {"FileCannotBeExamined", DiskCall::Examine, 1},
    {"FileCannotBeExaminedBeforeTheReading", DiskCall::Examine, 4},
    {"TemporaryNameCannotBeExamined", DiskCall::Examine, 5},
    {"FileCannotBeExaminedBeforeTheRename", DiskCall::Examine, 6},
    {"FileCannotBeOpened", DiskCall::OpenForReading, 1},
    {"FirstReadFails", DiskCall::Read, 1},
    {"MiddleReadFails", DiskCall::Read, 2},
    {"StaleTemporaryCannotBeRemoved", DiskCall::Remove, 1},
    {"TemporaryCannotBeCreated", DiskCall::CreateNew, 1},
    {"FirstWriteFails", DiskCall::Write, 1},
    {"MiddleWriteFails", DiskCall::Write, 2},
    {"SyncFails", DiskCall::Sync, 1},
    {"CloseFails", DiskCall::Close, 1},
    {"RenameFails", DiskCall::Rename, 1},
};

INSTANTIATE_TEST_SUITE_P(Disk, ConversionFailureTest, ::testing::ValuesIn(kConversionFailureCases),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace engine
