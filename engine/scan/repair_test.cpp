// Repairs of the mended copy: named cases of each kind with a near miss that the file does not
// confirm, the pure line changes, and the round trip over the real corpus (a fault made by hand
// in a sound file is repaired back to the sound file's copy, byte for byte).

#include "engine/checks/repair.h"
#include "engine/scan/scan.h"
#include "engine/testing/fake_disk.h"
#include "engine/testing/fault_variants.h"
#include "engine/testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine {
namespace {

using testing::Card;
using testing::CorpusFiles;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

struct Repaired
{
    ScanOutcome Outcome;
    AnalysisState State;
    std::string Copy; // the copy's bytes, empty when none is kept
};

Repaired ScanWithRepair(const std::string& bytes)
{
    TempDir dir;
    const std::string path = dir / "f.igs";
    WriteBytes(path, bytes);
    Repaired r;
    ScanOptions options;
    options.Repair = true;
    r.Outcome = ScanIgesFile(path, r.State, options);
    if (r.Outcome.Fate == CopyFate::Kept)
        r.Copy = ReadBytes(r.Outcome.CopyPath);
    return r;
}

// Whether a scan of `bytes` finds any structure error or tally fault, or repairs anything.
::testing::AssertionResult CleanOnSecondRun(const std::string& bytes)
{
    const Repaired again = ScanWithRepair(bytes);
    if (!again.Outcome.Result)
        return ::testing::AssertionFailure()
               << "no record: " << StatusCode(again.Outcome.Problem.Status);
    std::string problems;
    for (std::size_t i = 0; i < kFindingCodeCount; ++i) {
        const auto code = static_cast<FindingCode>(i);
        if (SeverityOf(code) == Severity::Error && again.Outcome.Findings.Count(code) > 0)
            problems += " finding " + std::string(CodeName(code));
        if (again.Outcome.Repairs.Count(code) > 0)
            problems += " repair " + std::string(CodeName(code));
    }
    if (again.State.ErrorTotal() != 0)
        problems += " tally " + std::to_string(again.State.ErrorTotal());
    if (problems.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the repaired copy still has:" << problems;
}

bool IsSound(const std::string& path)
{
    AnalysisState state;
    ScanOptions options;
    options.WriteCopy = false;
    const auto outcome = ScanIgesFile(path, state, options);
    return outcome.Result && state.ErrorTotal() == 0 && !outcome.Findings.HasError();
}

// A small sound file: a line, a spline curve of three P lines, a point.
//  line 1 S, 2-4 G, 5-10 D (entries 1, 3, 5), 11-15 P, 16 T.
const std::string kG1 = "1H,,1H;,4HSEND,8HPART.IGS,3HSYS,3HPRE,32,38,6,308,15,4HRECV,1.0,2,";
const std::string kG2 = "2HMM,1,0.01,15H20240101.120000,0.001,100.0,6HAUTHOR,3HORG,11,0,";
const std::string kG3 = "15H20240102.130000,3HAP1;";

std::vector<std::string> SoundLines()
{
    return {
        Card("A sound file for the repairs", 'S', 1),
        Card(kG1, 'G', 1),
        Card(kG2, 'G', 2),
        Card(kG3, 'G', 3),
        Card("     110       1       0       1       0       0       0       000000000", 'D', 1),
        Card("     110       0       0       1       0                               0", 'D', 2),
        Card("     126       2       0       1       0       0       0       000010000", 'D', 3),
        Card("     126       0       0       3       0                               0", 'D', 4),
        Card("     116       5       0       1       0       0       0       000000000", 'D', 5),
        Card("     116       0       0       1       0                               0", 'D', 6),
        Card("110,0.,0.,0.,1.,1.,0.;                                                 1", 'P', 1),
        Card("126,2,1,0,0,1,0,0.,0.,0.,1.,1.,1.,1.,1.,1.,                            3", 'P', 2),
        Card("0.,0.,0.,1.,0.,0.,1.,0.,0.,0.,1.,                                      3", 'P', 3),
        Card("0.,1.;                                                                 3", 'P', 4),
        Card("116,1.,2.,3.,0;                                                        5", 'P', 5),
        Card("S0000001G0000003D0000006P0000005", 'T', 1),
    };
}

std::string Dos(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

// `line` with the columns from 1-based `column` on replaced by `text`.
std::string With(std::string line, std::size_t column, std::string_view text)
{
    line.replace(column - 1, text.size(), text);
    return line;
}

using Change = std::function<void(std::vector<std::string>&)>;

struct RepairCase
{
    const char* Name;
    Change Make;
    std::vector<Finding> Repairs; // in file order
    bool BackToSound;             // the repaired copy is the sound file's copy
};

void PrintTo(const RepairCase& c, std::ostream* out)
{
    *out << c.Name;
}

Finding R(FindingCode code, std::uint64_t line, std::uint32_t column,
          std::vector<std::string> values, FindingDetail detail = FindingDetail::None)
{
    return Finding{code, line, column, std::move(values), detail};
}

std::string Describe(const std::vector<Finding>& list)
{
    std::string text;
    for (const Finding& f : list) {
        text += "\n  " + std::string(CodeName(f.Code)) + " line " + std::to_string(f.Line) +
                " column " + std::to_string(f.Column) + " detail " +
                std::to_string(static_cast<int>(f.Detail));
        for (const auto& v : f.Values)
            text += " [" + v + "]";
    }
    return text;
}

class RepairCaseTest : public ::testing::TestWithParam<RepairCase>
{
};

TEST_P(RepairCaseTest, RepairsWhatTheFileConfirmsAndNothingElse)
{
    const RepairCase& c = GetParam();
    std::vector<std::string> lines = SoundLines();
    c.Make(lines);
    const Repaired r = ScanWithRepair(Dos(lines));
    ASSERT_TRUE(r.Outcome.Result) << StatusCode(r.Outcome.Problem.Status);
    const std::vector<Finding> repairs = r.Outcome.Repairs.All();
    EXPECT_EQ(repairs, c.Repairs) << "repairs:" << Describe(repairs);
    if (c.BackToSound) {
        EXPECT_EQ(r.Copy, testing::MendedForm(Dos(SoundLines())));
        EXPECT_TRUE(CleanOnSecondRun(r.Copy));
    }
}

using C = FindingCode;
using D = FindingDetail;

// Each kind, and beside it a near miss that the rest of the file does not confirm.
const RepairCase kRepairCases[] = {
    {"TerminateCountOff",
     [](auto& l) { l[15] = Card("S0000001G0000003D0000008P0000005", 'T', 1); },
     {R(C::TerminateCount, 16, 17, {"D0000008", "D0000006", "D"})},
     true},
    {"TerminateCountsPaddedWithBlanksStaySo",
     [](auto& l) { l[15] = Card("S      1G      3D      8P      5", 'T', 1); },
     {R(C::TerminateCount, 16, 17, {"D      8", "D      6", "D"})},
     false},
    {"TerminateLineMissing",
     [](auto& l) { l.pop_back(); },
     {R(C::TerminateMissing, 0, 0, {"S0000001G0000003D0000006P0000005"})},
     true},
    {"PLinesSwapped",
     [](auto& l) { std::swap(l[11], l[12]); },
     {R(C::SequenceNumber, 12, 74, {"P", "5"}, D::MovedLines)},
     true},
    {"PLinesSwappedNearMissANumberRepeated",
     [](auto& l) {
         std::swap(l[11], l[12]);
         l[13] = With(l[13], 74, "0000002");
     },
     {},
     false},
    // (A G line followed by a D line is read as a Global section of its own there: none of
    // these would parse alone, and a scan that stops repairs nothing. After the last D line it
    // is not parsed again.)
    {"GLineAfterTheDLines",
     [](auto& l) {
         const std::string g = l[3];
         l.erase(l.begin() + 3);
         l.insert(l.begin() + 9, g);
     },
     {R(C::SectionOrder, 0, 0, {})},
     true},
    {"SequenceNumberOfAStartLine",
     [](auto& l) { l[0] = With(l[0], 74, "0000005"); },
     {R(C::SequenceNumber, 1, 74, {"5", "1"})},
     true},
    {"SequenceNumberOfADLineBetweenItsNeighbours",
     [](auto& l) { l[5] = With(l[5], 74, "   x   "); },
     {R(C::SequenceNumber, 6, 74, {"?", "2"})},
     true},
    {"SequenceNumberNearMissAGapIsNeverClosed",
     [](auto& l) {
         l.erase(l.begin() + 12);
         l[12] = With(l[12], 74, "0000009");
     },
     {R(C::TerminateCount, 15, 25, {"P0000005", "P0000004", "P"})},
     false},
    {"DirectoryPointerOneOff",
     [](auto& l) { l[8] = With(l[8], 9, "       6"); },
     {R(C::DirectoryPointer, 9, 9, {"6", "5", "5", "5"})},
     true},
    {"DirectoryCountOneOff",
     [](auto& l) { l[7] = With(l[7], 25, "       4"); },
     {R(C::DirectoryPointer, 8, 25, {"4", "3", "2", "4"}, D::LineCount)},
     true},
    {"DirectoryCountNearMissLinesNotOneRun",
     [](auto& l) {
         l[7] = With(l[7], 25, "       4");
         l[12] = With(l[12], 66, "      5");
     },
     {},
     false},
    {"BackPointerOfAMiddleLine",
     [](auto& l) { l[12] = With(l[12], 66, "      5"); },
     {R(C::ParameterBackPointer, 13, 66, {"5", "3", "2", "4"})},
     true},
    // The first, last or only line of an entity: the directory confirms the range (its pointer
    // and count, the ranges beside it adjacent, its other lines pointing back to it).
    {"BackPointerOfTheFirstLineOfARange",
     [](auto& l) { l[11] = With(l[11], 66, "      5"); },
     {R(C::ParameterBackPointer, 12, 66, {"5", "3", "2", "4"})},
     true},
    {"BackPointerOfTheLastLineOfARange",
     [](auto& l) { l[13] = With(l[13], 66, "      1"); },
     {R(C::ParameterBackPointer, 14, 66, {"1", "3", "2", "4"})},
     true},
    {"BackPointerOfTheOnlyLineOfTheFirstEntity",
     [](auto& l) { l[10] = With(l[10], 66, "      5"); },
     {R(C::ParameterBackPointer, 11, 66, {"5", "1", "1", "1"})},
     true},
    {"BackPointerOfTheOnlyLineOfTheLastEntity",
     [](auto& l) { l[14] = With(l[14], 66, "      1"); },
     {R(C::ParameterBackPointer, 15, 66, {"1", "5", "5", "5"})},
     true},
    {"DirectoryTypeOfTheFirstLine",
     [](auto& l) { l[6] = With(l[6], 1, "     128"); },
     {R(C::DirectoryType, 7, 1, {"128", "126"})},
     true},
    {"DirectoryTypeNearMissThePLineGivesNeither",
     [](auto& l) {
         l[6] = With(l[6], 1, "     128");
         l[7] = With(l[7], 1, "     130");
     },
     {},
     false},
    {"ParameterTypeOfTheFirstPLine",
     [](auto& l) { l[11] = With(l[11], 1, "226"); },
     {R(C::ParameterType, 12, 1, {"226", "126"})},
     true},
    {"GlobalHollerithCountOneTooLarge",
     [](auto& l) { l[1] = Card(std::string(kG1).replace(8, 6, "5HSEND"), 'G', 1); },
     {R(C::GlobalHollerith, 2, 9, {"5", "4", "3"})},
     true},
    {"GlobalHollerithNearMissTheSectionWouldNotReadAs26Parameters",
     [](auto& l) { l[1] = Card(std::string(kG1).replace(8, 6, "2HS,ND"), 'G', 1); },
     {},
     false},
    {"TabInAPLine",
     [](auto& l) { l[10][25] = '\t'; },
     {R(C::ControlCharacter, 11, 26, {"1"})},
     true},
    {"TabNearMissInADLine", [](auto& l) { l[5][44] = '\t'; }, {}, false},
    // Lines out of place are placed first and the placed file is repaired: the types and
    // pointers of the entries are planned on the lines where they belong.
    {"DLinesExchangedAcrossEntries",
     [](auto& l) { std::swap(l[5], l[9]); },
     {R(C::SequenceNumber, 6, 74, {"D", "6"}, D::MovedLines)},
     true},
    // A DOS end-of-file mark after the Terminate line is left out of every copy: it takes no
    // place, and the lines before it are placed.
    {"PLinesSwappedBeforeAnEndOfFileMark",
     [](auto& l) {
         std::swap(l[11], l[12]);
         l.push_back("\x1A");
     },
     {R(C::SequenceNumber, 12, 74, {"P", "5"}, D::MovedLines)},
     true},
    {"PLinesSwappedAcrossAnEntitysFirstLine",
     [](auto& l) { std::swap(l[10], l[11]); },
     {R(C::SequenceNumber, 11, 74, {"P", "5"}, D::MovedLines)},
     true},
    // The Global section read up to the D line cannot be parsed: the scan stops, and the lines
    // placed read as the sound file.
    {"GLineAfterTheFirstDLineStopsTheScan",
     [](auto& l) { std::swap(l[3], l[4]); },
     {R(C::SectionOrder, 0, 0, {})},
     true},
    // Next to a lost line nothing is repaired but the Terminate counts: the D entries pair by
    // their numbers, so the entries after a lost D line keep their own types and counts.
    {"LostSecondDLineOfAnEntry",
     [](auto& l) { l.erase(l.begin() + 7); },
     {R(C::TerminateCount, 15, 17, {"D0000006", "D0000005", "D"})},
     false},
    {"LostFirstDLineOfAnEntry",
     [](auto& l) { l.erase(l.begin() + 6); },
     {R(C::TerminateCount, 15, 17, {"D0000006", "D0000005", "D"})},
     false},
    {"LostFirstPLineOfAnEntity",
     [](auto& l) { l.erase(l.begin() + 11); },
     {R(C::TerminateCount, 15, 25, {"P0000005", "P0000004", "P"})},
     false},
    {"LostMiddlePLineOfAnEntity",
     [](auto& l) { l.erase(l.begin() + 12); },
     {R(C::TerminateCount, 15, 25, {"P0000005", "P0000004", "P"})},
     false},
    {"LostLastPLineOfAnEntity",
     [](auto& l) { l.erase(l.begin() + 13); },
     {R(C::TerminateCount, 15, 25, {"P0000005", "P0000004", "P"})},
     false},
    // Placing is blocked by the gap; the exchanged lines have moved, and are never renumbered
    // to each other's numbers.
    {"PLinesExchangedWithALostLineElsewhere",
     [](auto& l) {
         std::swap(l[10], l[14]);
         l.erase(l.begin() + 12);
     },
     {R(C::TerminateCount, 15, 25, {"P0000005", "P0000004", "P"})},
     false},
    // A letter a few columns off column 73 (blanks too many or too few before it) is put back
    // there, with repair on or off.
    {"LetterOneColumnLate",
     [](auto& l) { l[0].insert(72, " "); },
     {R(C::LineTooLong, 1, 74, {"S", "1", "81"}, D::ShiftedLetter)},
     true},
    {"LetterOneColumnEarly",
     [](auto& l) { l[0].erase(71, 1); },
     {R(C::NoSectionLetter, 1, 72, {"S", "1", "79"}, D::ShiftedLetter)},
     true},
    {"LetterLateNearMissNotTheNextNumber",
     [](auto& l) { l[0] = l[0].substr(0, 72) + " S0000002"; },
     {R(C::TerminateCount, 16, 1, {"S0000001", "S0000000", "S"})},
     false},
    {"ShortRecord",
     [](auto& l) { l[14] = "116,1.,2.,3.,0;       5P      5"; },
     {R(C::NoSectionLetter, 15, 24, {"P", "5", "31"}, D::ShortRecord)},
     true},
};

INSTANTIATE_TEST_SUITE_P(Kinds, RepairCaseTest, ::testing::ValuesIn(kRepairCases),
                         [](const auto& param) { return std::string(param.param.Name); });

// The line changes themselves.
TEST(ApplyPatch, FieldsAndEntityTypes)
{
    std::string line = "126,2,1;" + std::string(56, ' ') + "       3";
    ApplyPatch(line, {1, 1, LinePatch::Kind::Field, 65, 7, "      5"});
    EXPECT_EQ(line.substr(64), "       5");
    // A longer type takes blanks after the data; a shorter one gives them back.
    std::string p = "226,2,1;" + std::string(56, ' ') + "       3";
    EXPECT_TRUE(ApplyPatch(p, {1, 1, LinePatch::Kind::EntityType, 0, 3, "1260"}));
    EXPECT_EQ(p.substr(0, 10), "1260,2,1; ");
    EXPECT_EQ(p.substr(64), "       3");
    EXPECT_TRUE(ApplyPatch(p, {1, 1, LinePatch::Kind::EntityType, 0, 4, "12"}));
    EXPECT_EQ(p.substr(0, 10), "12,2,1;   ");
    std::string full(64, 'x');
    full.replace(0, 4, "110,");
    EXPECT_FALSE(ApplyPatch(full, {1, 1, LinePatch::Kind::EntityType, 0, 3, "1100"}));
    EXPECT_EQ(full.substr(0, 4), "110,");
    EXPECT_EQ(FieldLike("0000012", "13", 7), "0000013");
    EXPECT_EQ(FieldLike("     12", "13", 7), "     13");
    EXPECT_EQ(FieldLike("", "123456789", 7), "");
}

// With repair on, a scan that stops where no line stands out of place keeps no cut-short copy;
// without repair the copy of the lines before the stop is kept as ever.
TEST(RepairOfAStoppedScan, KeepsNoCutShortCopy)
{
    std::vector<std::string> lines = SoundLines();
    lines[14] = With(lines[14], 1, "-16");
    const std::string bytes = Dos(lines);
    const Repaired repaired = ScanWithRepair(bytes);
    ASSERT_TRUE(repaired.Outcome.Result);
    EXPECT_EQ(repaired.Outcome.Problem.Status, ScanStatus::NegativeEntityType);
    EXPECT_EQ(repaired.Outcome.Fate, CopyFate::NotWritten);
    EXPECT_EQ(repaired.Outcome.Repairs.All(), std::vector<Finding>{});

    TempDir dir;
    WriteBytes(dir / "f.igs", bytes);
    AnalysisState state;
    const auto plain = ScanIgesFile(dir / "f.igs", state, {});
    EXPECT_EQ(plain.Problem.Status, ScanStatus::NegativeEntityType);
    EXPECT_EQ(plain.Fate, CopyFate::Kept);
}

// When the repaired copy cannot be written (a file not created, the file not read again, a write
// refused), nothing is repaired: the copy is the one the scan wrote, kept or removed as it would
// be without repairs, and no temporary file stays.
TEST(RepairFailure, NothingIsRepairedAndNoTemporaryFileStays)
{
    using testing::DiskCall;
    using testing::FailingDisk;
    // A Terminate count off (repaired in place) and two P lines out of order (lines moved, by
    // way of a file of their own); a line without a section letter, a fault of the tally,
    // keeps the copy.
    std::vector<std::string> lines = SoundLines();
    lines[15] = Card("S0000001G0000003D0000008P0000005", 'T', 1);
    std::vector<std::string> moved = lines;
    std::swap(moved[11], moved[12]);
    moved.insert(moved.begin(), "");
    struct Case
    {
        const char* Name;
        const std::vector<std::string>* File;
        DiskCall Call;
        int Number;
        bool FromTheStart = true; // the first copy written from the first line, not the fault
    };
    const Case cases[] = {
        {"the repaired copy not created", &lines, DiskCall::CreateNew, 2},
        {"the file not opened again", &lines, DiskCall::OpenForReading, 2},
        {"a write of the repaired copy refused", &lines, DiskCall::Write, 1},
        {"the file of moved lines not created", &moved, DiskCall::CreateNew, 3},
        {"a moved line not written", &moved, DiskCall::Write, 1},
        {"the file of moved lines not read", &moved, DiskCall::OpenForReading, 3},
        // No fault of the tally: the repaired copy is the only one.
        {"the only copy, the repaired one, not created", &lines, DiskCall::CreateNew, 1, false},
        // The fault of the tally in the first line: the file is read again (open 2) with the
        // first copy (create 1); then the repaired copy (create 2, open 3), the moved lines'
        // file (create 3) read back (open 4).
        {"moved lines not read back, copy started at the fault", &moved, DiskCall::OpenForReading,
         4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        const std::string path = dir / "f.igs";
        const std::string bytes = Dos(*c.File);
        WriteBytes(path, bytes);
        FailingDisk disk;
        disk.FailAt(c.Call, c.Number);
        AnalysisState state;
        ScanOptions options;
        options.Repair = true;
        options.FileSystem = &disk;
        options.CopyFromTheStart = c.FromTheStart;
        const auto outcome = ScanIgesFile(path, state, options);
        ASSERT_TRUE(outcome.Result) << StatusCode(outcome.Problem.Status);
        EXPECT_EQ(outcome.Problem.Status, ScanStatus::Complete);
        EXPECT_EQ(outcome.Repairs.All(), std::vector<Finding>{});
        EXPECT_EQ(ReadBytes(path), bytes);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        if (state.ErrorTotal() == 0) {
            EXPECT_EQ(outcome.Fate, CopyFate::Deleted);
            EXPECT_EQ(names, std::vector<std::string>{"f.igs"});
        } else {
            EXPECT_EQ(outcome.Fate, CopyFate::Kept);
            EXPECT_EQ(names, (std::vector<std::string>{"f.igs", "f_Modi.igs"}));
        }
    }
}

// Every disk call of a repair that places moved lines made to fail in turn (the files of the
// placed lines, of the mended and the repaired copy, their writes, syncs and renames): the file
// stays as it was, no temporary file stays, and repairs are told only of a kept copy, which is
// then the whole repaired copy, never one cut short.
TEST(RepairFailure, EveryCallOfPlacingThatFailsLeavesNoPartOfACopy)
{
    using testing::DiskCall;
    using testing::FailingDisk;
    std::vector<std::string> lines = SoundLines();
    lines[15] = Card("S0000001G0000003D0000008P0000005", 'T', 1);
    std::swap(lines[11], lines[12]);
    lines.insert(lines.begin(), "");
    const std::string bytes = Dos(lines);
    const auto scan = [&bytes](FailingDisk& disk, TempDir& dir) {
        const std::string path = dir / "f.igs";
        WriteBytes(path, bytes);
        AnalysisState state;
        ScanOptions options;
        options.Repair = true;
        options.FileSystem = &disk;
        return ScanIgesFile(path, state, options);
    };
    TempDir whole;
    FailingDisk counting;
    const auto sound = scan(counting, whole);
    ASSERT_FALSE(sound.Repairs.All().empty());
    const std::string repaired = ReadBytes(whole / "f_Modi.igs");
    for (const DiskCall call : {DiskCall::CreateNew, DiskCall::Write, DiskCall::Sync,
                                DiskCall::Rename, DiskCall::OpenForReading, DiskCall::Read}) {
        for (int number = 1; number <= counting.Calls(call); ++number) {
            SCOPED_TRACE(std::to_string(static_cast<int>(call)) + " #" + std::to_string(number));
            TempDir dir;
            FailingDisk disk;
            disk.FailAt(call, number);
            const auto outcome = scan(disk, dir);
            EXPECT_EQ(ReadBytes(dir / "f.igs"), bytes);
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
                names.push_back(entry.path().filename().string());
            std::sort(names.begin(), names.end());
            EXPECT_TRUE(names == std::vector<std::string>{"f.igs"} ||
                        names == (std::vector<std::string>{"f.igs", "f_Modi.igs"}))
                << names.size();
            // Repairs are told only of a copy that holds them, whole.
            if (!outcome.Repairs.All().empty()) {
                ASSERT_EQ(names.size(), 2u);
                EXPECT_EQ(ReadBytes(dir / "f_Modi.igs"), repaired);
            }
        }
    }
}

// The variant of `kind` at the first place (of a few) where the fault leaves the scan reading
// to the end: a scan that stops early is repaired only by placing moved lines. Lines moved are
// taken at their first place, where the scan may stop. Empty when there is none.
std::string RepairableFault(const std::string& bytes, testing::FaultKind kind, bool& stops)
{
    stops = false;
    for (int choice = 0; choice < 8; ++choice) {
        const std::string faulty = testing::MakeFault(bytes, kind, choice);
        if (faulty.empty())
            return {};
        if (kind == testing::FaultKind::GLineAfterFirstDLine ||
            kind == testing::FaultKind::PLinesSwapped)
            return faulty;
        TempDir dir;
        WriteBytes(dir / "f.igs", faulty);
        AnalysisState state;
        ScanOptions options;
        options.WriteCopy = false;
        const auto outcome = ScanIgesFile(dir / "f.igs", state, options);
        if (outcome.Result && outcome.Result->StoppedAtLine == 0)
            return faulty;
        stops = true;
    }
    return {};
}

// Whether two copies differ only in the padding of the Terminate line's count fields (blanks or
// zeros), which an added Terminate line takes from the file's sequence numbers.
bool DifferOnlyInTerminatePadding(const std::string& a, const std::string& b)
{
    const auto x = testing::SplitFileLines(a);
    const auto y = testing::SplitFileLines(b);
    if (x.size() != y.size())
        return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i] == y[i])
            continue;
        if (x[i].size() != y[i].size() || x[i].size() < 73 || x[i][72] != 'T')
            return false;
        for (std::size_t k = 0; k < x[i].size(); ++k) {
            const bool padding =
                (x[i][k] == '0' && y[i][k] == ' ') || (x[i][k] == ' ' && y[i][k] == '0');
            if (x[i][k] != y[i][k] && !padding)
                return false;
        }
    }
    return true;
}

// For every sound real file and every kind of fault made by hand: the repaired copy of the
// faulty file is the mended copy of the sound file, and a second run on it finds nothing to
// mend. A deleted Terminate line comes back padded as the file pads its sequence numbers.
TEST(RepairCorpus, FaultsMadeByHandAreRepairedBackToTheSoundFile)
{
    const auto files = CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus of real IGES files beside the repository";
    struct Counts
    {
        int Tried = 0;
        int Identical = 0;
        int Padding = 0; // identical but for the added Terminate line's padding
        int Stops = 0;   // no place for the fault where the scan reads to the end
    };
    std::map<std::string, Counts> byKind;
    Counts all;
    for (const auto& file : files) {
        if (!IsSound(file.string()))
            continue;
        const std::string bytes = ReadBytes(file.string());
        const std::string expected = testing::MendedForm(bytes);
        for (const testing::FaultKind kind : testing::kFaultKinds) {
            const std::string name(testing::FaultName(kind));
            Counts& counts = byKind[name];
            bool stops = false;
            const std::string faulty = RepairableFault(bytes, kind, stops);
            if (faulty.empty()) {
                counts.Stops += stops;
                all.Stops += stops;
                continue;
            }
            SCOPED_TRACE(file.filename().string() + " " + name);
            ++counts.Tried;
            ++all.Tried;
            const Repaired r = ScanWithRepair(faulty);
            ASSERT_TRUE(r.Outcome.Result) << StatusCode(r.Outcome.Problem.Status);
            if (r.Copy == expected) {
                ++counts.Identical;
                ++all.Identical;
            } else if (kind == testing::FaultKind::TerminateLineDeleted &&
                       DifferOnlyInTerminatePadding(r.Copy, expected)) {
                ++counts.Padding;
                ++all.Padding;
            } else {
                const auto got = testing::SplitFileLines(r.Copy);
                const auto want = testing::SplitFileLines(expected);
                std::size_t at = 0;
                while (at < got.size() && at < want.size() && got[at] == want[at])
                    ++at;
                ADD_FAILURE() << "the repaired copy differs from the sound file's at line "
                              << at + 1 << " of " << want.size() << ":\n  "
                              << (at < got.size() ? got[at] : "(none)") << "\n  "
                              << (at < want.size() ? want[at] : "(none)");
            }
            if (!r.Copy.empty()) {
                EXPECT_TRUE(CleanOnSecondRun(r.Copy));
            }
        }
    }
    std::cout << all.Identical << " of " << all.Tried << " repaired copies byte-identical, "
              << all.Padding << " but for the padding of an added T line; " << all.Stops
              << " faults with no place where the scan reads to the end\n";
    for (const auto& [name, counts] : byKind)
        std::cout << "  " << name << ": " << counts.Identical << " of " << counts.Tried
                  << (counts.Padding ? " (+" + std::to_string(counts.Padding) + " padding)" : "")
                  << (counts.Stops ? ", " + std::to_string(counts.Stops) + " stop" : "") << "\n";
    EXPECT_GT(all.Tried, 0);
}

// The real file of the corpus named `name`; empty when the corpus is not there.
std::string CorpusFile(std::string_view name)
{
    for (const auto& file : CorpusFiles()) {
        if (file.filename().string() == name)
            return ReadBytes(file.string());
    }
    return {};
}

// Short P records (data, back pointer, letter and number in 72 columns): the copy, with repair on
// or off, puts each back pointer in columns 66-72, and reads sound there.
TEST(RepairCorpus, ShortParameterRecordsKeepTheirBackPointers)
{
    const std::string bytes = CorpusFile("pygeo_bwb_shortrec.igs");
    if (bytes.empty())
        GTEST_SKIP() << "no corpus of real IGES files beside the repository";
    for (const bool repair : {false, true}) {
        SCOPED_TRACE(repair ? "repair on" : "repair off");
        TempDir dir;
        WriteBytes(dir / "f.igs", bytes);
        AnalysisState state;
        ScanOptions options;
        options.Repair = repair;
        const auto outcome = ScanIgesFile(dir / "f.igs", state, options);
        ASSERT_EQ(outcome.Fate, CopyFate::Kept);
        EXPECT_EQ(outcome.Findings.Count(FindingCode::NoSectionLetter), 10u);
        const Repaired again = ScanWithRepair(ReadBytes(outcome.CopyPath));
        EXPECT_EQ(again.Outcome.Findings.Count(FindingCode::ParameterBackPointer), 0u);
        EXPECT_EQ(again.Outcome.Findings.Count(FindingCode::NoSectionLetter), 0u);
    }
}

// A Start line of 81 columns, a blank too many before its letter: kept in the copy as a card,
// with repair on or off.
TEST(RepairCorpus, LetterOneColumnLateIsKept)
{
    const std::string bytes = CorpusFile("brliges_woodie_damaged.igs");
    if (bytes.empty())
        GTEST_SKIP() << "no corpus of real IGES files beside the repository";
    const std::string line3 = testing::SplitFileLines(bytes)[2];
    ASSERT_EQ(line3.size(), 81u);
    const std::string card = line3.substr(0, 72) + line3.substr(73);
    for (const bool repair : {false, true}) {
        SCOPED_TRACE(repair ? "repair on" : "repair off");
        TempDir dir;
        WriteBytes(dir / "f.igs", bytes);
        AnalysisState state;
        ScanOptions options;
        options.Repair = repair;
        const auto outcome = ScanIgesFile(dir / "f.igs", state, options);
        ASSERT_EQ(outcome.Fate, CopyFate::Kept);
        EXPECT_EQ(testing::SplitFileLines(ReadBytes(outcome.CopyPath))[2], card);
    }
}

// Never worse: with repairs on, every line of a real file that has a section letter, and every
// short record, has its columns 1-72 in the copy, unless a reported repair changed them (lines
// that change places are looked for wherever they are).
TEST(RepairCorpus, CopyKeepsEveryRecordUnlessARepairChangedIt)
{
    const auto files = CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus of real IGES files beside the repository";
    int checked = 0;
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string bytes = ReadBytes(file.string());
        TempDir dir;
        const std::string path = dir / "f.igs";
        WriteBytes(path, bytes);
        AnalysisState state;
        ScanOptions options;
        options.Repair = true;
        options.MaxFindings = 0;
        const auto outcome = ScanIgesFile(path, state, options);
        ASSERT_TRUE(outcome.Result);
        if (outcome.Fate != CopyFate::Kept)
            continue;
        ++checked;
        // Repairs are made once: a second run on the copy finds nothing more to repair.
        {
            const Repaired again = ScanWithRepair(ReadBytes(outcome.CopyPath));
            for (const Finding& repair : again.Outcome.Repairs.All())
                ADD_FAILURE() << "repaired again: " << CodeName(repair.Code) << " at line "
                              << repair.Line;
        }
        std::cout << file.filename().string() << " repairs:";
        for (std::size_t i = 0; i < kFindingCodeCount; ++i) {
            if (const auto n = outcome.Repairs.Count(static_cast<FindingCode>(i)))
                std::cout << " " << CodeName(static_cast<FindingCode>(i)) << "=" << n;
        }
        std::cout << "\n";
        std::set<std::uint64_t> changed;
        bool globalWritten = false;
        for (const Finding& repair : outcome.Repairs.All()) {
            changed.insert(repair.Line);
            globalWritten = globalWritten || repair.Code == FindingCode::GlobalHollerith;
        }
        // Decimal commas the copy mends are points there.
        const auto normal = [](std::string text) {
            std::replace(text.begin(), text.end(), ',', '.');
            return text;
        };
        std::multiset<std::string> copy;
        for (const std::string& line : testing::SplitFileLines(ReadBytes(outcome.CopyPath)))
            copy.insert(normal(line.substr(0, 72)));
        std::uint64_t number = 0;
        for (const std::string& line : testing::SplitFileLines(bytes)) {
            ++number;
            if (changed.count(number))
                continue;
            const char letter = line.size() > 72 ? line[72] : '\0';
            std::string data;
            if (letter != '\0' &&
                std::string_view("SGDPT").find(letter) != std::string_view::npos) {
                if (letter == 'G' && globalWritten)
                    continue;
                data = line.substr(0, 72);
            } else if (line.size() >= 8 && line.size() <= 72 &&
                       std::string_view("SGDPT").find(line[line.size() - 8]) !=
                           std::string_view::npos &&
                       line.find_last_not_of("0123456789 ") == line.size() - 8 &&
                       line.back() != ' ') {
                data = line.substr(0, line.size() - 8);
                data.resize(72, ' ');
            } else {
                continue;
            }
            const auto at = copy.find(normal(data));
            EXPECT_NE(at, copy.end()) << "line " << number << " is not in the copy: " << data;
            if (at != copy.end())
                copy.erase(at);
        }
    }
    EXPECT_GT(checked, 0);
}

} // namespace
} // namespace engine
