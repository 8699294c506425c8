/*
 * Exercises the file scan end to end: each test writes bytes into a TempDir, runs ScanIgesFile (or
 * SplitCardLine, CountFault) with a fresh AnalysisState and ScanOptions, then checks the record,
 * the tally in state.ErrorTally, the findings, the copy's fate and the bytes left on disk.
 * SoundCards and PointsFile build fault-free files, Dos and DosLines join lines with CR LF, and
 * most tests change one thing in such a file. Several tests size their files from kScanFirstPiece
 * and kScanPieceSize so that a line, a line end or the first CR falls across the pieces the scan
 * reads. Two tests reuse one AnalysisState across scans to show what it carries over.
 */
#include "engine/base/piece_buffer.h"
#include "engine/scan/scan.h"
#include "engine/testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace engine {
namespace {

using testing::Card;
using testing::DosLines;
using testing::Exists;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The Global section of a sound file, spread over three G lines: the leading "1H," and "1H;"
// declare ',' as parameter and ';' as record delimiter
// (DelimitersOfTheLastGlobalSectionStayInForce shows other ones taking effect), "8HPART.IGS" is
// what SoundFileIsCountedAndItsCopyDeleted expects as IgesFileName, and the model scale is written
// "1.0", so CommaDecimals stays off (compare g1 in DecimalCommasAreMendedInSplinesAndColours).
const char* const kGlobal1 = "1H,,1H;,4HSEND,8HPART.IGS,3HSYS,3HPRE,32,38,6,308,15,4HRECV,1.0,2,";
const char* const kGlobal2 = "2HMM,1,0.01,15H20240101.120000,0.001,100.0,6HAUTHOR,3HORG,11,0,";
// Ends with the record delimiter; its last parameter, "3HAP1", is read as ApplicationProtocol
// "AP1", and anything written after it counts as a surplus parameter (SurplusGlobalParameter,
// GlobalSurplusIsPlaced).
const char* const kGlobal3 = "15H20240102.130000,3HAP1;";

// A small sound file: two S lines, three G lines, two entities (a line and a point).
std::vector<std::string> SoundCards()
{
    // Each entity takes two D lines and one P line, and each P line's columns 65 to 72 point back
    // at its entity's first D line (1 and 3); the Terminate line's counts S2 G3 D4 P2 match the
    // lines, so the scan counts no fault. The second S card's trailing blanks are dropped in
    // SLines.
    return {
        Card("First start line", 'S', 1),
        Card("Second start line   ", 'S', 2),
        Card(kGlobal1, 'G', 1),
        Card(kGlobal2, 'G', 2),
        Card(kGlobal3, 'G', 3),
        Card("     110       1       0       1       0       0       0       000000000", 'D', 1),
        Card("     110       0       0       1       0                               0", 'D', 2),
        Card("     116       2       0       1       0       0       0       000000000", 'D', 3),
        Card("     116       0       0       1       0                               0", 'D', 4),
        Card("110,0.,0.,0.,1.,1.,0.;                                                 1", 'P', 1),
        Card("116,1.,2.,3.,0;                                                        3", 'P', 2),
        Card("S0000002G0000003D0000004P0000002", 'T', 1),
    };
}

// Ends every line, the last included, with CR LF: the form the mended copy is written in, so
// Dos(lines) is also the expected bytes of a copy that keeps every line unchanged.
std::string Dos(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

// A sound file of `entities` points, one P line each.
std::string PointsFile(int entities)
{
    std::vector<std::string> cards = {Card("Points", 'S', 1), Card(kGlobal1, 'G', 1),
                                      Card(kGlobal2, 'G', 2), Card(kGlobal3, 'G', 3)};
    // Each formatted field is 72 columns plus the terminating NUL, which fits in 80: eight "%8d"
    // fields and one "%8s" make 72.
    char field[80];
    for (int i = 0; i < entities; ++i) {
        std::snprintf(field, sizeof field, "%8d%8d%8d%8d%8d%8d%8d%8d%8s", 116, i + 1, 0, 1, 0, 0, 0,
                      0, "00000000");
        cards.push_back(Card(field, 'D', 2 * i + 1));
        // The second D line: five 8-column fields, 24 blank columns and one more 8-column field,
        // again 72 columns.
        std::snprintf(field, sizeof field, "%8d%8d%8d%8d%8d%24s%8d", 116, 0, 0, 1, 0, "", 0);
        cards.push_back(Card(field, 'D', 2 * i + 2));
    }
    for (int i = 0; i < entities; ++i) {
        // The parameter data left-aligned in 64 columns, then the back pointer in columns 65 to
        // 72.
        std::snprintf(field, sizeof field, "%-64s%8d", "116,1.,2.,3.,0;", 2 * i + 1);
        cards.push_back(Card(field, 'P', i + 1));
    }
    // Terminate counts: for entities = 2 this gives "S0000001G0000003D0000004P0000002", matching
    // one S line, three G lines, four D lines and two P lines.
    std::snprintf(field, sizeof field, "S%07dG%07dD%07dP%07d", 1, 3, 2 * entities, entities);
    cards.push_back(Card(field, 'T', 1));
    return Dos(cards);
}

struct Scanned
{
    ScanOutcome outcome;
    AnalysisState state;
    const AnalysisResult& Result() const { return *outcome.Result; }
};

TEST(ScanIgesFileTest, SoundFileIsCountedAndItsCopyDeleted)
{
    TempDir dir;
    const std::string path = dir / "part.igs";
    // Read with default options and no fault, the copy ends as Deleted: no "_Modi" file stays and
    // the input is unchanged.
    const std::string bytes = Dos(SoundCards());
    WriteBytes(path, bytes);

    AnalysisState state;
    const auto outcome = ScanIgesFile(path, state);
    ASSERT_TRUE(outcome.Result);
    ASSERT_FALSE(outcome.Failed()) << StatusCode(outcome.Problem.Status);
    const auto& r = *outcome.Result;
    // FileName is the last part of the path; FullPath is the path exactly as it was passed.
    EXPECT_EQ(r.FileName, "part.igs");
    EXPECT_EQ(r.FullPath, path);
    EXPECT_EQ(r.SLineCount, 2);
    // The S lines are kept with trailing blanks dropped, as the second card's padding shows.
    EXPECT_EQ(r.SLines, (std::vector<std::string>{"First start line", "Second start line"}));
    EXPECT_EQ(r.GLineCount, 3);
    EXPECT_EQ(r.DLineCount, 4);
    EXPECT_EQ(r.PLineCount, 2);
    EXPECT_EQ(r.TLineCount, 1);
    EXPECT_EQ(r.TLine, "S0000002G0000003D0000004P0000002");
    EXPECT_EQ(r.GlobalInfo.IgesFileName, "PART.IGS");
    EXPECT_EQ(r.GlobalInfo.ApplicationProtocol, "AP1");
    EXPECT_EQ(r.EntityCounts[110], 1);
    EXPECT_EQ(r.EntityCounts[116], 1);
    // StoppedAtLine 0 together with a default ScanProblem means the file was read to its end.
    EXPECT_EQ(r.StoppedAtLine, 0u);
    EXPECT_EQ(r.Stop, ScanProblem{});
    EXPECT_EQ(state.ErrorTotal(), 0);
    EXPECT_EQ(outcome.Fate, CopyFate::Deleted);
    EXPECT_FALSE(Exists(dir / "part_Modi.igs"));
    EXPECT_EQ(ReadBytes(path), bytes);
}

// The read buffers go on to the next scan, unless the file has so many entries that the end of
// its checks needs much memory of its own.
TEST(ScanIgesFileTest, ReadBuffersKeptForTheNextScanUnlessTheFileHasManyEntries)
{
    TempDir dir;
    // 12,000 points give 24,000 D lines and the read buffers stay; 70,000 points (140,000 D lines)
    // release them. The same path is rewritten each round.
    for (const auto& [entities, kept] : {std::pair{12'000, true}, std::pair{70'000, false}}) {
        SCOPED_TRACE(entities);
        const std::string path = dir / "points.igs";
        WriteBytes(path, PointsFile(entities));
        // Drops buffers kept by earlier scans, so that KeptPieceBuffers afterwards reflects this
        // scan alone.
        ReleaseKeptPieceBuffers();
        AnalysisState state;
        const auto outcome = ScanIgesFile(path, state);
        ASSERT_TRUE(outcome.Result);
        EXPECT_EQ(outcome.Result->DLineCount, 2 * entities);
        EXPECT_EQ(state.ErrorTotal(), 0);
#if defined(__linux__)
        EXPECT_EQ(KeptPieceBuffers() > 0, kept);
#else
        // Buffers are kept only where they are mapped in huge pages.
        EXPECT_EQ(KeptPieceBuffers(), 0u);
#endif
    }
}

// One file with one kind of fault: the tally and the mended copy's bytes.
struct FaultCase
{
    const char* name;
    std::string bytes;
    // Slots left out of `found` are expected at zero; slot 0, the total, is checked through
    // ErrorTotal instead.
    std::vector<std::pair<ErrorSlot, int>> found; // every non-zero slot but the total
    std::string copy;                             // the mended copy, CR LF line ends
};

// googletest calls this to print a parameter in its messages, so a failure shows the case name
// rather than the file's bytes.
void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScanFaultTest : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(ScanFaultTest, CountsTheFaultAndMendsTheCopy)
{
    const auto& c = GetParam();
    TempDir dir;
    const std::string path = dir / "part.igs";
    WriteBytes(path, c.bytes);
    AnalysisState state;
    const auto outcome = ScanIgesFile(path, state);
    ASSERT_TRUE(outcome.Result) << StatusCode(outcome.Problem.Status);

    int total = 0;
    // Starts at 1: slot 0 holds the total, which the loop sums in `total` and compares with
    // ErrorTotal.
    for (int slot = 1; slot < kErrorSlotCount; ++slot) {
        int expected = 0;
        for (const auto& [s, n] : c.found)
            if (static_cast<int>(s) == slot)
                expected = n;
        EXPECT_EQ(state.ErrorTally[static_cast<std::size_t>(slot)].Found, expected)
            << "slot " << slot;
        total += expected;
    }
    EXPECT_EQ(state.ErrorTotal(), total);
    // Every case has at least one fault, so each keeps its copy under the "_Modi" name.
    EXPECT_EQ(outcome.Fate, CopyFate::Kept);
    EXPECT_EQ(ReadBytes(dir / "part_Modi.igs"), c.copy);
    // The input is never written, whatever the copy holds.
    EXPECT_EQ(ReadBytes(path), c.bytes);

    // The mended copy is sound itself (apart from what it can't mend).
    if (c.found.size() == 1 && (c.found[0].first == ErrorSlot::MissingLine ||
                                c.found[0].first == ErrorSlot::LineTooLong)) {
        AnalysisState again;
        // With a second argument of false, as in NoCopyMeansNoFileIsWritten, the rescan writes no
        // file of its own.
        const auto rescan =
            ScanIgesFile(dir / "part_Modi.igs", again, testing::Options(false, false));
        EXPECT_EQ(again.ErrorTotal(), 0);
    }
}

// A line entity's P card and a Terminate card, shared by many cases; kP is exactly 80 columns, so
// each character added to it makes the line too long.
const std::string kP = Card("110,0.,0.,0.,1.,1.,0.;", 'P', 1);
const std::string kT = Card("T line", 'T', 1);

// Worked cases: the 81st character of LineOf81Characters lands after the sequence number, so
// columns 74 on read "00000019", the number 19, and the copy writes the card with 19; "S      7"
// is written back as "S0000007" and "S-12" as "S-0000012"; a nine-digit number keeps all its
// digits, so that line stays longer than 80 columns. Lines here without an upper-case letter in
// column 73 are left out of the copy.
INSTANTIATE_TEST_SUITE_P(
    Faults, ScanFaultTest,
    ::testing::Values(
        FaultCase{"LineOf81Characters",
                  DosLines({kP + "9", kT}),
                  {{ErrorSlot::LineTooLong, 1}},
                  DosLines({Card("110,0.,0.,0.,1.,1.,0.;", 'P', 19), kT})},
        FaultCase{"LongLineWithoutLetterCountsTwice",
                  DosLines({std::string(90, 'x'), kT}),
                  {{ErrorSlot::LineTooLong, 1}, {ErrorSlot::MissingLine, 1}},
                  DosLines({kT})},
        FaultCase{"BlankLineIsLeftOut",
                  DosLines({kP, "", kT}),
                  {{ErrorSlot::MissingLine, 1}},
                  DosLines({kP, kT})},
        FaultCase{"ShortLineIsLeftOut",
                  DosLines({kP, "short line", kT}),
                  {{ErrorSlot::MissingLine, 1}},
                  DosLines({kP, kT})},
        FaultCase{"LowerCaseLetterIsLeftOut",
                  DosLines({Card("x", 'p', 4), kT}),
                  {{ErrorSlot::MissingLine, 1}},
                  DosLines({kT})},
        FaultCase{"SequenceNumberIsReformatted",
                  DosLines({std::string(72, ' ') + "S      7", "", kT}),
                  {{ErrorSlot::MissingLine, 1}},
                  DosLines({std::string(72, ' ') + "S0000007", kT})},
        FaultCase{
            "NegativeAndLongSequenceNumbers",
            DosLines({std::string(72, ' ') + "S-12", std::string(72, ' ') + "S123456789", ""}),
            {{ErrorSlot::MissingLine, 1}, {ErrorSlot::LineTooLong, 1}},
            DosLines({std::string(72, ' ') + "S-0000012", std::string(72, ' ') + "S123456789"})},
        FaultCase{"EntityType515IsUnknown",
                  DosLines({Card("515,1;", 'P', 1), Card("514,1;", 'P', 2)}),
                  {{ErrorSlot::EntityTypeUnknown, 1}},
                  DosLines({Card("515,1;", 'P', 1), Card("514,1;", 'P', 2)})},
        FaultCase{"SurplusGlobalParameter",
                  DosLines({Card(kGlobal1, 'G', 1), Card(kGlobal2, 'G', 2),
                            Card("15H20240102.130000,3HAP1,1HX;", 'G', 3), Card("", 'D', 1)}),
                  {{ErrorSlot::GlobalParameterCount, 1}},
                  DosLines({Card(kGlobal1, 'G', 1), Card(kGlobal2, 'G', 2),
                            Card("15H20240102.130000,3HAP1,1HX;", 'G', 3), Card("", 'D', 1)})}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ScanIgesFileTest, LineEndsAreCrOrCrLfOnly)
{
    const std::string a = Card("a", 'S', 1);
    const std::string b = Card("b", 'S', 2);
    struct Case
    {
        const char* name;
        std::string bytes;
        int lines;
        int faults;
    };
    // Adds the StrictLineEnds setting and the expected LineEnds label to a Case.
    struct StrictCase : Case
    {
        bool strict;
        const char* lineEnds;
    };
    // In "CR CR LF" the first CR ends line a and the CR LF ends an empty line, which has no letter
    // (one fault). A CR anywhere in the file keeps each lone LF inside its line, so "LF beside a
    // CR" is one long line; with StrictLineEnds an LF is never a line end.
    const StrictCase cases[] = {
        {{"CR LF", a + "\r\n" + b + "\r\n", 2, 0}, false, "CRLF"},
        {{"CR only", a + "\r" + b + "\r", 2, 0}, false, "CR"},
        {{"last line without an end", a + "\r\n" + b, 2, 0}, false, "CRLF"},
        {{"LF alone stays in the line read as written", a + "\n" + b + "\n", 1, 1}, true, "LF"},
        {{"a file without CR reads at LF", a + "\n" + b + "\n", 2, 0}, false, "LF"},
        {{"LF file without a last line end", a + "\n" + b, 2, 0}, false, "LF"},
        {{"LF beside a CR stays in the line", a + "\n" + b + "\r", 1, 1}, false, "mixed"},
        {{"CR CR LF gives an empty line", a + "\r\r\n" + b, 2, 1}, false, "mixed"},
        {{"no line end at all", a, 1, 0}, false, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir / "f.igs", c.bytes);
        AnalysisState state;
        ScanOptions options;
        options.StrictLineEnds = c.strict;
        const auto outcome = ScanIgesFile(dir / "f.igs", state, options);
        ASSERT_TRUE(outcome.Result);
        EXPECT_EQ(outcome.Result->SLineCount, c.lines);
        EXPECT_EQ(state.ErrorTotal(), c.faults);
        EXPECT_EQ(outcome.Result->LineEnds, c.lineEnds);
        // The file is only read, also when its LF line ends were taken as line ends.
        EXPECT_EQ(ReadBytes(dir / "f.igs"), c.bytes);
    }
}

// A file in which no line has a section letter in column 73, or whose first 64 kB are binary
// without one, is no IGES file: no record, the tally as reset, no copy, nothing swapped.
TEST(ScanIgesFileTest, FileThatIsNotIgesIsNeitherCopiedNorReplaced)
{
    // 1000 NUL bytes and then a card: the card lies inside the first 64 kB, so the file counts as
    // IGES though its head is binary.
    std::string binaryHead(1000, '\0');
    binaryHead += "\n" + Card("", 'S', 1) + "\n"; // a card, but not within a text
    // 70,000 control bytes reach past the first 64 kB (65,536 bytes), so the card after them no
    // longer makes the file IGES.
    std::string binaryLater(70'000, '\x02');
    binaryLater += "\n" + Card("", 'S', 1) + "\n"; // past the first 64 kB
    const struct
    {
        const char* name;
        std::string bytes;
        bool iges;
    } cases[] = {
        {"empty", "", false},
        {"one byte", "x", false},
        {"text", "a text\nof two lines\n", false},
        {"blank lines", std::string(300, '\r'), false},
        {"lower-case section letters", DosLines({Card("", 's', 1), Card("", 't', 1)}), false},
        {"binary, a card after the first 64 kB", binaryLater, false},
        {"one card", Card("", 'T', 1), true},
        {"binary with a card in its first 64 kB", binaryHead, true},
        {"records without their padding", DosLines({"start S0000001", "end T0000001"}), true},
    };
    // Records without padding ("start S0000001") are enough to make a file IGES; 300 CRs are 300
    // empty lines, none with a letter, and lower-case letters do not count.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "part.igs";
        WriteBytes(path, c.bytes);
        AnalysisState state;
        ScanOptions options;
        // The most eager setting for writing: a copy begun at the first line and swapped in at the
        // end; even so, a file found not to be IGES leaves no copy and no backup.
        options.OptCopyFile = true;
        options.CopyFromTheStart = true;
        const auto outcome = ScanIgesFile(path, state, options);
        EXPECT_EQ(outcome.Problem.Status == ScanStatus::NotIges, !c.iges)
            << StatusCode(outcome.Problem.Status);
        if (c.iges)
            continue;
        EXPECT_EQ(outcome.Problem.Path, path);
        EXPECT_FALSE(outcome.Result);
        EXPECT_EQ(outcome.Fate, CopyFate::NotWritten);
        EXPECT_EQ(state.ErrorTotal(), 0);
        // One file means only the input remains.
        EXPECT_EQ(testing::FilesIn(dir.Path()).size(), 1u) << "no copy, no backup";
        EXPECT_TRUE(ReadBytes(path) == c.bytes);
    }
}

TEST(ScanIgesFileTest, CrLfSplitAcrossReadsIsOneLineEnd)
{
    // The reader takes the file a piece at a time: put a CR LF across the end of the first
    // piece of a file larger than one.
    TempDir dir;
    const std::string card = Card("x", 'S', 1) + "\r\n";
    const std::size_t boundary = kScanFirstPiece;
    std::string bytes;
    // Each CR LF card is 82 bytes; the loop stops with room for a filler of 83 to 164 bytes, so
    // the filler is longer than 80 columns and the blank count below is never negative.
    while (bytes.size() + 2 * card.size() < boundary - 1)
        bytes += card;
    // A long card (spaces after its number) whose CR is the last byte of the first read.
    bytes += Card("x", 'S', 1) + std::string(boundary - 1 - bytes.size() - 80, ' ');
    // After the filler the file holds boundary - 1 bytes, so this CR is the last byte of the first
    // piece and its LF the first byte of the second.
    bytes += "\r\n" + card;
    // Past kScanPieceSize the file is larger than one piece, which is what makes its first piece
    // kScanFirstPiece bytes long.
    while (bytes.size() <= kScanPieceSize)
        bytes += card;
    WriteBytes(dir / "f.igs", bytes);
    AnalysisState state;
    const auto outcome = ScanIgesFile(dir / "f.igs", state);
    ASSERT_TRUE(outcome.Result);
    // No MissingLine: the LF on the far side of the boundary is not taken as an empty line.
    EXPECT_EQ(state.Tally(ErrorSlot::MissingLine).Found, 0);
    EXPECT_EQ(state.Tally(ErrorSlot::LineTooLong).Found,
              1); // the filler line is long, and no empty line follows
}

TEST(ScanIgesFileTest, LinesAcrossReadsReadLikeAnyOther)
{
    // Cards whose numbers are written with blanks ("P  29127") take the general number reading;
    // a few megabytes of them put such cards on both sides of every boundary between reads.
    std::string bytes;
    int cards = 0;
    // Each P line is 82 bytes with its CR LF; over 2 * kScanPieceSize + 500 bytes the growing
    // pieces leave several boundaries inside the file.
    while (bytes.size() < 2 * kScanPieceSize + 500) {
        const std::string number = std::to_string(++cards);
        // The number right-aligned in seven columns with blanks before it, e.g. card 12 ends "P
        // 12".
        bytes += std::string(72, 'x') + "P" + std::string(7 - number.size(), ' ') + number + "\r\n";
        // Every seventh card adds an 82-byte D card, so the cards do not sit at the same offsets
        // in every piece; the expected DLineCount is therefore cards / 7.
        if (cards % 7 == 0)
            bytes += Card("short-numbered", 'D', cards) + "\r\n"; // shift the boundaries
    }
    TempDir dir;
    WriteBytes(dir / "f.igs", bytes);
    AnalysisState state;
    const auto outcome = ScanIgesFile(dir / "f.igs", state);
    ASSERT_TRUE(outcome.Result);
    EXPECT_EQ(outcome.Result->StoppedAtLine, 0u) << StatusCode(outcome.Result->Stop.Status);
    EXPECT_EQ(outcome.Result->PLineCount, cards);
    EXPECT_EQ(outcome.Result->DLineCount, cards / 7);
    EXPECT_EQ(state.ErrorTotal(), 0);
}

TEST(ScanIgesFileTest, PathsThatNameNoFileLeaveTheTallyAlone)
{
    TempDir dir;
    // Five letterless "bad" lines put 5 in the tally, so any later reset would show.
    WriteBytes(dir / "bad.igs", DosLines({"bad", "bad", "bad", "bad", "bad", Card("", 'T', 1)}));
    AnalysisState state;
    ScanIgesFile(dir / "bad.igs", state);
    ASSERT_EQ(state.ErrorTotal(), 5);

    std::filesystem::create_directory(dir / "folder.igs");
    // An empty path, a missing file, a folder, a missing folder and a path below an ordinary file:
    // none names an ordinary file, so each gives AnalysisResult{} and leaves the tally at 5.
    for (const std::string& path : {std::string(), dir / "missing.igs", dir / "folder.igs",
                                    dir / "missing/part.igs", dir / "bad.igs/part.igs"}) {
        SCOPED_TRACE(path);
        const auto outcome = ScanIgesFile(path, state);
        ASSERT_TRUE(outcome.Result);
        EXPECT_EQ(*outcome.Result, AnalysisResult{});
        EXPECT_EQ(state.ErrorTotal(), 5);
        EXPECT_EQ(outcome.Fate, CopyFate::NotWritten);
    }
    EXPECT_FALSE(Exists(dir / "folder_Modi.igs"));
}

TEST(ScanIgesFileTest, FailingLineStopsTheScanVisibly)
{
    struct Case
    {
        const char* name;
        std::string failingLine;
        ScanStatus reason;
        // The sequence-number lines are longer than 80 columns, so they also count in LineTooLong.
        int tooLong; // an overlong failing line still counts as such
    };
    // 9999999999 exceeds the 32-bit range of SequenceNumber; a million nines shows that no length
    // of digits overflows the reading itself.
    const Case cases[] = {
        {"sequence number beyond 32 bits", std::string(72, ' ') + "S9999999999",
         ScanStatus::SequenceNumberOutOfRange, 1},
        {"sequence number of a million digits",
         std::string(72, ' ') + "S" + std::string(1'000'000, '9'),
         ScanStatus::SequenceNumberOutOfRange, 1},
        {"negative entity type", Card("-1,2;", 'P', 3), ScanStatus::NegativeEntityType, 0},
        {"entity type beyond 16 bits", Card("40000,2;", 'P', 3), ScanStatus::EntityTypeOutOfRange,
         0},
    };
    for (const bool replace : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (replace ? " with OptCopyFile" : ""));
            TempDir dir;
            const std::string path = dir / "part.igs";
            const std::string bytes = DosLines({kP, Card("", 'x', 2), c.failingLine, kT});
            WriteBytes(path, bytes);
            AnalysisState state;
            // Run once without and once with replace, to show a stopped scan never swaps its copy
            // in.
            const auto outcome = ScanIgesFile(path, state, testing::Options(replace));
            ASSERT_TRUE(outcome.Result) << StatusCode(outcome.Problem.Status);
            EXPECT_EQ(outcome.Result->StoppedAtLine, 3u);
            EXPECT_EQ(outcome.Result->Stop, (ScanProblem{.Status = c.reason, .Line = 3}));
            EXPECT_EQ(outcome.Result->TLineCount, 0); // nothing after the failing line is read
            EXPECT_EQ(state.Tally(ErrorSlot::ScanStopped).Found, 1);
            EXPECT_EQ(state.Tally(ErrorSlot::MissingLine).Found, 1);
            EXPECT_EQ(state.Tally(ErrorSlot::LineTooLong).Found, c.tooLong);
            // ScanStopped, MissingLine and, for the long lines, LineTooLong: 2 or 3 in all.
            EXPECT_EQ(state.ErrorTotal(), 2 + c.tooLong);
            // The cut-short copy never takes the input's name.
            EXPECT_EQ(outcome.Fate, CopyFate::Kept);
            EXPECT_EQ(ReadBytes(path), bytes);
            EXPECT_FALSE(Exists(dir / "part.back"));
            EXPECT_EQ(ReadBytes(dir / "part_Modi.igs"), DosLines({kP}));
        }
    }
}

// LineEnds describes the whole file, also when the scan stopped before its end: the rest of the
// file is looked at for its line ends. A file read with LF line ends whose CR comes after the
// stop is read again as written, as it would be without the stop.
TEST(ScanIgesFileTest, LineEndsDescribeTheWholeFileWhenTheScanStops)
{
    const std::string start = Card("start", 'S', 1);
    std::string lfLines;
    // 81-byte LF cards until more than kScanPieceSize bytes, so the last case's CR lies past the
    // first piece.
    for (int n = 1; lfLines.size() <= kScanPieceSize; ++n)
        lfLines += Card("x", 'S', n) + "\n";
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* lineEnds;
        std::uint32_t stoppedAt; // 0: read to the end
    };
    const Case cases[] = {
        {"CR LF, sequence number out of range",
         DosLines({start, std::string(72, ' ') + "S9999999999", kT}), "CRLF", 2},
        {"CR LF, entity type 70000", DosLines({start, Card("70000,1;", 'P', 1), kT}), "CRLF", 2},
        {"CR LF, Hollerith count out of range",
         DosLines({start, Card("1H,,99999H;", 'G', 1), Card("", 'D', 1), kT}), "CRLF", 3},
        {"CR LF, a lone LF after the stop",
         DosLines({start, Card("-1,2;", 'P', 1)}) + Card("x", 'S', 2) + "\n", "mixed", 2},
        {"CR, the last line without an end", start + "\r" + Card("-1,2;", 'P', 1) + "\r" + kT, "CR",
         2},
        {"LF, stopped", start + "\n" + Card("-1,2;", 'P', 1) + "\n" + kT + "\n", "LF", 2},
        // Read as written, the whole file is one overlong line up to its CR: nothing stops.
        {"LF, a CR beyond the first piece after the stop",
         start + "\n" + Card("-1,2;", 'P', 1) + "\n" + lfLines + kT + "\r\n", "mixed", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir / "f.igs", c.bytes);
        AnalysisState state;
        ScanOptions options;
        // No copy: only the reading and its record are checked.
        options.WriteCopy = false;
        const auto outcome = ScanIgesFile(dir / "f.igs", state, options);
        ASSERT_TRUE(outcome.Result) << StatusCode(outcome.Problem.Status);
        EXPECT_EQ(outcome.Result->StoppedAtLine, c.stoppedAt);
        EXPECT_EQ(outcome.Result->LineEnds, c.lineEnds);
        // The LF notice appears exactly when the file was read with LF line ends.
        EXPECT_EQ(outcome.Findings.Count(FindingCode::LfLineEnds),
                  std::string_view(c.lineEnds) == "LF" ? 1u : 0u);
    }
}

// The LF rule needs an LF: a file without CR and without LF is read as it stands, no notice.
TEST(ScanFindingsTest, FileWithoutAnyLineEndHasNoLineEndNotice)
{
    TempDir dir;
    // One 80-column card and no line end: one S line, LineEnds "none".
    WriteBytes(dir / "f.igs", Card("aaaaaaa", 'S', 1));
    AnalysisState state;
    const auto outcome = ScanIgesFile(dir / "f.igs", state);
    ASSERT_TRUE(outcome.Result);
    EXPECT_EQ(outcome.Result->LineEnds, "none");
    EXPECT_EQ(outcome.Findings.Count(FindingCode::LfLineEnds), 0u);
    EXPECT_EQ(outcome.Result->SLineCount, 1);
}

// A file of 80-column cards written without line ends is read as cards, when every 80 columns
// end in a section letter and a readable number and no line end stands but after the last card;
// anything else is read as written (one long line, or at its LFs).
TEST(ScanFindingsTest, CardsWithoutLineEndsAreReadAsCards)
{
    std::string cards;
    for (const auto& card : SoundCards())
        cards += card;
    std::string noLetter = cards;
    // Index 2 * 80 + 72 is column 73 of the third card (each card is 80 bytes, counted from 0), so
    // that card loses its section letter.
    noLetter[2 * 80 + 72] = 'x';
    std::string loose = cards; // a number that is no number
    // Index 3 * 80 + 75 lies inside the fourth card's sequence number.
    loose[3 * 80 + 75] = '-';
    // Many cards, so that cards cross the pieces the file is read in.
    std::string many = PointsFile(30000);
    // With every CR and LF removed, 30,000 points are 90,005 cards of 80 bytes, about 7.2 MB, so
    // cards cross piece boundaries.
    std::erase(many, '\r');
    std::erase(many, '\n');
    struct Case
    {
        const char* name;
        std::string bytes;
        bool strict;
        const char* lineEnds;
        bool asCards;
        // Read as written, the whole file is one line whose column 73 holds the first card's
        // letter, hence 1; an LF between two cards makes 2.
        std::int64_t lines; // with a section letter
    };
    // "many cards" counts 1 S, 3 G, 60,000 D, 30,000 P and 1 T line; "cards" counts the 12 of
    // SoundCards.
    const std::vector<Case> cases = {
        {"cards", cards, false, "none", true, 12},
        {"cards, an LF after the last", cards + "\n", false, "LF", true, 12},
        {"cards, CR LF after the last", cards + "\r\n", false, "CRLF", true, 12},
        {"cards, strict line ends", cards, true, "none", false, 1},
        {"a card without its letter", noLetter, false, "none", false, 1},
        {"a card without a readable number", loose, false, "none", false, 1},
        {"a column short", cards.substr(0, cards.size() - 1), false, "none", false, 1},
        {"an LF between two cards", cards.substr(0, 80) + "\n" + cards.substr(80), false, "LF",
         false, 2},
        {"many cards", many, false, "none", true, 1 + 3 + 2 * 30000 + 30000 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir / "f.igs", c.bytes);
        AnalysisState state;
        ScanOptions options;
        options.WriteCopy = false;
        options.StrictLineEnds = c.strict;
        const auto outcome = ScanIgesFile(dir / "f.igs", state, options);
        ASSERT_TRUE(outcome.Result) << StatusCode(outcome.Problem.Status);
        const AnalysisResult& r = *outcome.Result;
        EXPECT_EQ(r.LineEnds, c.lineEnds);
        // A file read as cards gets one NoLineEnds notice; read as written, its long line is
        // reported as LineTooLong instead.
        EXPECT_EQ(outcome.Findings.Count(FindingCode::NoLineEnds), c.asCards ? 1u : 0u);
        EXPECT_EQ(outcome.Findings.Count(FindingCode::LineTooLong) > 0, !c.asCards);
        EXPECT_EQ(std::int64_t{r.SLineCount} + r.GLineCount + r.DLineCount + r.PLineCount +
                      r.TLineCount,
                  c.lines);
    }
}

// The mended copy of cards without line ends has CR LF after each card, and reads again as the
// cards did.
TEST(ScanFindingsTest, CopyOfCardsWithoutLineEndsHasLineEnds)
{
    std::vector<std::string> lines = SoundCards();
    // An unknown entity type: a fault of the tally, so that the copy is kept.
    lines[10] =
        Card("999,1.,2.,3.,0;                                                        3", 'P', 2);
    std::string cards;
    for (const auto& card : lines)
        cards += card;
    TempDir dir;
    WriteBytes(dir / "f.igs", cards);
    AnalysisState state;
    const auto outcome = ScanIgesFile(dir / "f.igs", state);
    ASSERT_TRUE(outcome.Result);
    EXPECT_EQ(outcome.Findings.Count(FindingCode::NoLineEnds), 1u);
    EXPECT_EQ(outcome.Findings.Count(FindingCode::EntityTypeUnknown), 1u);
    ASSERT_EQ(outcome.Fate, CopyFate::Kept);
    // The copy equals Dos(lines): each 80-byte card followed by CR LF, none changed, the unknown
    // type included.
    EXPECT_EQ(ReadBytes(outcome.CopyPath), Dos(lines));
    AnalysisState again;
    // Reading the copy again gives CR LF line ends, no NoLineEnds notice and the same two P lines.
    const auto second = ScanIgesFile(outcome.CopyPath, again);
    ASSERT_TRUE(second.Result);
    EXPECT_EQ(second.Result->LineEnds, "CRLF");
    EXPECT_EQ(second.Findings.Count(FindingCode::NoLineEnds), 0u);
    EXPECT_EQ(second.Result->PLineCount, 2);
}

// Lines without a section letter say what they are when they are the usual leftovers after the
// Terminate line: an empty line, the DOS end-of-file mark.
TEST(ScanFindingsTest, LeftoversAfterTheTerminateLineAreNamed)
{
    TempDir dir;
    WriteBytes(dir / "f.igs",
               DosLines({kP, "", Card("", 'x', 2), kT, "", "\x1A", "\x1A\x1A", "text"}));
    AnalysisState state;
    const auto outcome = ScanIgesFile(dir / "f.igs", state);
    ASSERT_TRUE(outcome.Result);
    std::vector<std::pair<std::uint64_t, FindingDetail>> found;
    for (const Finding& f : outcome.Findings.Kept(FindingCode::NoSectionLetter))
        found.emplace_back(f.Line, f.Detail);
    const std::vector<std::pair<std::uint64_t, FindingDetail>> expected = {
        {2, FindingDetail::None},
        {3, FindingDetail::None},
        {5, FindingDetail::EmptyAfterTerminate},
        {6, FindingDetail::EndOfFileMark},
        {7, FindingDetail::None},
        {8, FindingDetail::None},
    };
    EXPECT_EQ(found, expected);
}

// A record written without its padding (fewer than 73 columns, its section letter and the next
// sequence number of its section at its end) is written to the copy as a card; the tally still
// counts it as a line without a letter in column 73. Near misses are left out as before.
TEST(ScanIgesFileTest, ShortRecordsAreKeptInTheCopy)
{
    const std::string p1 = Card("110,0.,0.,0.,1.,1.,0.;", 'P', 1);
    const std::string p2 = "116,1.,2.,3.,0;      3P      2";
    struct Case
    {
        const char* name;
        std::string line;
        bool kept;
    };
    const Case cases[] = {
        {"the next P number", p2, true},
        {"the next P number, zeros before it", "116,1.,2.,3.,0;      3P0000002", true},
        {"a number that is not the next", "116,1.,2.,3.,0;      3P      3", false},
        {"the letter of another section", "116,1.,2.,3.,0;      3D      2", false},
        {"a lower-case letter", "116,1.,2.,3.,0;      3p      2", false},
        {"blanks after the number", "116,1.,2.,3.,0;     3P     2 ", false},
        {"nothing but the letter and number", "P      2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir / "f.igs", DosLines({p1, c.line, kT}));
        AnalysisState state;
        const auto outcome = ScanIgesFile(dir / "f.igs", state);
        ASSERT_TRUE(outcome.Result);
        // Kept or not, the line counts once as a line without a letter in column 73.
        EXPECT_EQ(state.Tally(ErrorSlot::MissingLine).Found, 1);
        ASSERT_EQ(outcome.Findings.Count(FindingCode::NoSectionLetter), 1u);
        const Finding& f = outcome.Findings.Kept(FindingCode::NoSectionLetter)[0];
        EXPECT_EQ(f.Detail, c.kept ? FindingDetail::ShortRecord : FindingDetail::None);
        // The 7 characters before the letter are the back pointer, in columns 66-72.
        std::string data = c.line.substr(0, c.line.size() - 8);
        if (data.size() >= 7)
            data = std::string(data, 0, data.size() - 7).append(65 - (data.size() - 7), ' ') +
                   data.substr(data.size() - 7);
        // With fewer than 7 characters (only the letter-and-number case, whose data is empty) the
        // data goes into Card unchanged.
        const std::string card = Card(data, 'P', 2);
        EXPECT_EQ(ReadBytes(outcome.CopyPath),
                  c.kept ? DosLines({p1, card, kT}) : DosLines({p1, kT}));
    }
}

// A Global section with text after its 26th parameter: the finding, at the last G line, names
// the line and column where that text begins and its first characters.
TEST(ScanFindingsTest, GlobalSurplusIsPlaced)
{
    TempDir dir;
    WriteBytes(dir / "f.igs",
               DosLines({Card("start", 'S', 1), Card(kGlobal1, 'G', 1), Card(kGlobal2, 'G', 2),
                         Card("15H20240102.130000,3HAP1,27HTHE TWENTY-SEVENTH PARAMETER;", 'G', 3),
                         Card("", 'D', 1), kT}));
    AnalysisState state;
    const auto outcome = ScanIgesFile(dir / "f.igs", state);
    ASSERT_TRUE(outcome.Result);
    ASSERT_EQ(outcome.Findings.Count(FindingCode::GlobalParameterCount), 1u);
    const Finding& f = outcome.Findings.Kept(FindingCode::GlobalParameterCount)[0];
    EXPECT_EQ(f.Line, 4u);
    // "4" is the line and "26" the column: in the third G line the 15-character Hollerith with its
    // "15H" takes columns 1 to 18, its comma 19, "3HAP1" 20 to 24 and the next comma 25. The third
    // value is the surplus's first 20 characters followed by "...".
    EXPECT_EQ(f.Values, (std::vector<std::string>{"4", "26", "27HTHE TWENTY-SEVENT..."}));
}

TEST(ScanIgesFileTest, GlobalSectionFailureStopsAtTheDLine)
{
    TempDir dir;
    WriteBytes(dir / "g.igs", DosLines({Card("1H,,1000000H;", 'G', 1), Card("", 'D', 1), kT}));
    AnalysisState state;
    const auto outcome = ScanIgesFile(dir / "g.igs", state);
    ASSERT_TRUE(outcome.Result);
    EXPECT_EQ(outcome.Result->DLineCount, 1);
    EXPECT_EQ(outcome.Result->StoppedAtLine, 2u);
    // A failed Global section leaves GlobalInfo empty, and the stop is the one fault counted in
    // the total.
    EXPECT_EQ(outcome.Result->GlobalInfo, GlobalSectionInfo{});
    EXPECT_EQ(state.ErrorTotal(), 1);
}

TEST(ScanIgesFileTest, ReplaceOptionSwapsTheCopyIn)
{
    TempDir dir;
    const std::string path = dir / "part.igs";
    // kP plus two blanks is 82 columns: one LineTooLong, mended in the copy by cutting the line
    // back to kP.
    const std::string bytes = DosLines({kP + "  ", kT});
    WriteBytes(path, bytes);
    AnalysisState state;
    const auto outcome = ScanIgesFile(path, state, testing::Options(true));
    ASSERT_TRUE(outcome.Result) << StatusCode(outcome.Problem.Status);
    // With replace the copy takes part.igs and the original moves to part.back; no "_Modi" file
    // remains.
    EXPECT_EQ(outcome.Fate, CopyFate::Replaced);
    EXPECT_EQ(ReadBytes(dir / "part.back"), bytes);
    EXPECT_EQ(ReadBytes(path), DosLines({kP, kT}));
    EXPECT_FALSE(Exists(dir / "part_Modi.igs"));
}

TEST(ScanIgesFileTest, StaleBackupStopsTheSwapAndKeepsTheInput)
{
    TempDir dir;
    const std::string path = dir / "part.igs";
    const std::string bytes = DosLines({kP + "  ", kT});
    WriteBytes(path, bytes);
    // An existing backup blocks the swap, since the backup never replaces a file of that name.
    WriteBytes(dir / "part.back", "stale");
    AnalysisState state;
    const auto outcome = ScanIgesFile(path, state, testing::Options(true));
    // The failure names the backup as Target, and the copy stays Kept under its own name beside
    // the untouched input.
    EXPECT_EQ(outcome.Problem.Status, ScanStatus::CannotRenameToBackup);
    EXPECT_EQ(outcome.Problem.Target, dir / "part.back");
    // What the scan found stays with the failure.
    ASSERT_TRUE(outcome.Result);
    EXPECT_EQ(outcome.Result->PLineCount, 1);
    EXPECT_EQ(outcome.Findings.Count(FindingCode::LineTooLong), 1u);
    EXPECT_EQ(outcome.Fate, CopyFate::Kept);
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(ReadBytes(dir / "part.back"), "stale");
    EXPECT_EQ(ReadBytes(dir / "part_Modi.igs"), DosLines({kP, kT}));
    EXPECT_EQ(state.ErrorTotal(), 1); // the counts the scan reached stay
}

TEST(ScanIgesFileTest, CopyThatCannotBeCreatedIsPassedOn)
{
    TempDir dir;
    const std::string path = dir / "part.igs";
    WriteBytes(path, DosLines({kP + "  ", kT}));
    // A folder at the copy's name, so no copy can take that name.
    std::filesystem::create_directory(dir / "part_Modi.igs");
    AnalysisState state;
    // A leftover count, to show that the tally is reset before the failure is passed on.
    state.Tally(ErrorSlot::LineTooLong).Found = 7;
    const auto outcome = ScanIgesFile(path, state);
    // The failure comes before any line is counted: no record, and the tally stays at zero.
    EXPECT_FALSE(outcome.Result);
    EXPECT_EQ(outcome.Problem,
              (ScanProblem{.Status = ScanStatus::CopyNameTaken, .Path = dir / "part_Modi.igs"}));
    EXPECT_EQ(state.ErrorTotal(), 0); // reset, nothing counted
    EXPECT_EQ(state.Tally(ErrorSlot::LineTooLong).Found, 0);
    // The folder in the way is left in place.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "part_Modi.igs"));
}

TEST(ScanIgesFileTest, NoCopyMeansNoFileIsWritten)
{
    TempDir dir;
    const std::string path = dir / "part.igs";
    WriteBytes(path, DosLines({kP + "  ", kT}));
    AnalysisState state;
    // Replace asked for but no copy written; the fault is still counted and the Fate is
    // NotWritten.
    const auto outcome = ScanIgesFile(path, state, testing::Options(true, false));
    ASSERT_TRUE(outcome.Result);
    EXPECT_EQ(state.ErrorTotal(), 1);
    EXPECT_EQ(outcome.Fate, CopyFate::NotWritten);
    // The folder holds only the input.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Text()), {}), 1);
}

TEST(ScanIgesFileTest, DecimalCommasAreMendedInSplinesAndColours)
{
    // A Global section whose model scale is written 1,0 sets the comma flag.
    TempDir dir;
    // The only change from kGlobal1 is the model scale, written "1,0" instead of "1.0".
    const std::string g1 = "1H,,1H;,4HSEND,8HPART.IGS,3HSYS,3HPRE,32,38,6,308,15,4HRECV,1,0,2,";
    const std::vector<std::string> cards = {
        Card(g1, 'G', 1),
        Card(kGlobal2, 'G', 2),
        Card(kGlobal3, 'G', 3),
        Card("", 'D', 1),
        Card("314,50,5,25,0,100,0;", 'P', 1),
        Card("126,1,1,0,0,1,0,0,0,0,0,1,0,1,0,1,0,1,0,1,0,1,0,0,", 'P', 2),
        Card("0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,1,0,0,1,0,0,0,0,0;", 'P', 3),
        Card("110,1,5,2,5;", 'P', 4),
    };
    // The colour (314) and spline (126) entities carry decimal commas; the 110 entity is written
    // with integers and must stay as it is.
    WriteBytes(dir / "c.igs", Dos(cards));
    AnalysisState state;
    const auto outcome = ScanIgesFile(dir / "c.igs", state);
    ASSERT_TRUE(outcome.Result);
    // The comma flag set by the Global section stays in `state` after the scan.
    EXPECT_TRUE(state.CommaDecimals);
    // The 126 entity: the type number and five integers stay, then every second delimiter
    // turns into a point, the pairing carried across the line break.
    const std::vector<std::string> mended = {
        cards[0],
        cards[1],
        cards[2],
        cards[3],
        Card("314,50.5,25.0,100.0;", 'P', 1),
        Card("126,1,1,0,0,1,0,0.0,0.0,1.0,1.0,1.0,1.0,1.0,1.0,0.", 'P', 2),
        Card("0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.1,0.0,1.0,0.0,0.0;", 'P', 3),
        cards[7],
    };
    // Worked: "314,50,5,25,0,100,0;" becomes "314,50.5,25.0,100.0;"; in the 126 entity the last
    // "0," of P2 and the first "0," of P3 form one number, written "0." at P2's end and "0" at
    // P3's start; the 110 card is copied unchanged.
    EXPECT_EQ(ReadBytes(dir / "c_Modi.igs"), Dos(mended));
}

TEST(ScanIgesFileTest, DelimitersOfTheLastGlobalSectionStayInForce)
{
    TempDir dir;
    // a.igs's Global section declares '/' as parameter and '#' as record delimiter; its D line
    // ends the section.
    WriteBytes(dir / "a.igs", DosLines({Card("1H/,1H#/4HSEND#", 'G', 1), Card("", 'D', 1)}));
    // b.igs has no Global section, so it is read with the delimiters a.igs left in `state`:
    // "7/8,9#" is one entity of type 7 and "12/3#" one of type 12.
    WriteBytes(dir / "b.igs", DosLines({Card("7/8,9#", 'P', 1), Card("12/3#", 'P', 2)}));
    AnalysisState state;
    ScanIgesFile(dir / "a.igs", state);
    EXPECT_EQ(state.ParamDelimiter, "/");
    EXPECT_EQ(state.RecordDelimiter, "#");
    const auto outcome = ScanIgesFile(dir / "b.igs", state);
    ASSERT_TRUE(outcome.Result);
    EXPECT_EQ(outcome.Result->EntityCounts[7], 1);
    EXPECT_EQ(outcome.Result->EntityCounts[12], 1);
    // The record holds no Global data for b.igs, even though its delimiters came from a.igs.
    EXPECT_EQ(outcome.Result->GlobalInfo, GlobalSectionInfo{});
}

TEST(ScanIgesFileTest, RecordDelimiterAnywhereEndsTheEntity)
{
    TempDir dir;
    // The ';' inside the Hollerith text "4HA;BC" still ends the 212 entity, so P2 starts a 110
    // entity; the 116 entity runs from P3 into P4, whose leading "2" is a parameter, not a type.
    WriteBytes(dir / "p.igs", DosLines({Card("212,1,4HA;BC,", 'P', 1), Card("110,1,2;", 'P', 2),
                                        Card("116,1,", 'P', 3), Card("2,3;", 'P', 4)}));
    AnalysisState state;
    const auto outcome = ScanIgesFile(dir / "p.igs", state);
    ASSERT_TRUE(outcome.Result);
    EXPECT_EQ(outcome.Result->EntityCounts[212], 1);
    EXPECT_EQ(outcome.Result->EntityCounts[110], 1);
    EXPECT_EQ(outcome.Result->EntityCounts[116], 1);
    EXPECT_EQ(outcome.Result->EntityCounts[2], 0);
}

TEST(ScanIgesFileTest, BinaryBytesAreOrdinaryCharacters)
{
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < 4096; ++i)
        bytes.push_back(static_cast<char>((i * 131) & 0xff));
    // The last line is 72 NUL bytes and then 'S' in column 73, a card within the first 64 kB, so
    // the file is read as IGES despite its binary head.
    bytes += std::string(200, '\0') + "\r\n" + std::string(72, '\0') + "S\0\0\0";
    WriteBytes(dir / "bin.igs", bytes);
    AnalysisState state;
    const auto outcome = ScanIgesFile(dir / "bin.igs", state);
    ASSERT_TRUE(outcome.Result);
    // NUL and other bytes are characters like any other: the scan completes, counts faults and
    // leaves the input as it was.
    EXPECT_GT(state.ErrorTotal(), 0);
    EXPECT_EQ(ReadBytes(dir / "bin.igs"), bytes);
}

TEST(ScanIgesFileTest, ReportsProgress)
{
    TempDir dir;
    std::string bytes;
    // 200,000 cards of 82 bytes, about 16 MB, so that several pieces are read and Progress is
    // called more than once.
    for (int i = 0; i < 200000; ++i)
        bytes += Card("x", 'S', i % 9999999) + "\r\n";
    WriteBytes(dir / "big.igs", bytes);
    AnalysisState state;
    std::uint64_t last = 0;
    int calls = 0;
    ScanOptions options;
    // Each call must report the file's size as total and a done count that never goes back; the
    // last must equal the size.
    options.Progress = [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, bytes.size());
        EXPECT_GE(done, last);
        last = done;
        ++calls;
    };
    ScanIgesFile(dir / "big.igs", state, options);
    EXPECT_GE(calls, 2);
    EXPECT_EQ(last, bytes.size());
}

TEST(SplitCardLineTest, SplitsColumns)
{
    const std::string line = std::string(72, 'd') + "P      7";
    const auto card = SplitCardLine(line);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->DataPart, std::string(72, 'd'));
    EXPECT_EQ(card->Letter, "P");
    EXPECT_EQ(card->SequenceNumber, 7);

    // A line shorter than 73 columns is all data part, with no letter and sequence number 0.
    const auto shortLine = SplitCardLine("abc");
    ASSERT_TRUE(shortLine);
    EXPECT_EQ(shortLine->DataPart, "abc");
    EXPECT_EQ(shortLine->Letter, "");
    EXPECT_EQ(shortLine->SequenceNumber, 0);

    // Eleven nines exceed 32 bits, so no CardLine is returned at all.
    EXPECT_FALSE(SplitCardLine(std::string(72, ' ') + "S99999999999"));
}

#ifndef _WIN32
TEST(ScanIgesFileTest, LinkInTheCopysPlaceIsNeverWrittenThrough)
{
    // A link named like the copy, to the input itself or to any other file: the scan refuses
    // to write, and neither the input nor the link's target changes.
    TempDir dir;
    const std::string path = dir / "x.igs";
    const std::string bytes = DosLines({kP + "  ", kT});
    WriteBytes(path, bytes);
    WriteBytes(dir / "notes.txt", "my notes");
    for (const char* target : {"x.igs", "notes.txt"}) {
        SCOPED_TRACE(target);
        // Removes the link left by the previous target, since create_symlink fails when the name
        // exists.
        std::filesystem::remove(dir / "x_Modi.igs");
        // A relative link target, resolved in dir: once the input itself, once another file.
        std::filesystem::create_symlink(target, dir / "x_Modi.igs");
        for (bool replace : {false, true}) {
            AnalysisState state;
            const auto outcome = ScanIgesFile(path, state, testing::Options(replace));
            EXPECT_FALSE(outcome.Result);
            EXPECT_EQ(outcome.Problem.Status, ScanStatus::CopyNameTaken);
            EXPECT_EQ(ReadBytes(path), bytes);
            EXPECT_EQ(ReadBytes(dir / "notes.txt"), "my notes");
            EXPECT_TRUE(std::filesystem::is_symlink(dir / "x_Modi.igs"));
            // CopyNameTaken is found before anything is written: no backup, no change to the input
            // or to the link's target.
            EXPECT_FALSE(Exists(dir / "x.back"));
        }
    }
}
#endif

TEST(ScanIgesFileTest, StaleCopyIsReplacedAndNoTemporaryFileStays)
{
    TempDir dir;
    const std::string path = dir / "part.igs";
    WriteBytes(path, DosLines({kP + "  ", kT}));
    // A leftover ordinary file at the copy's name, which the new copy replaces.
    WriteBytes(dir / "part_Modi.igs", "stale copy of an earlier run");
    AnalysisState state;
    const auto outcome = ScanIgesFile(path, state);
    ASSERT_TRUE(outcome.Result) << StatusCode(outcome.Problem.Status);
    EXPECT_EQ(outcome.Fate, CopyFate::Kept);
    EXPECT_EQ(ReadBytes(dir / "part_Modi.igs"), DosLines({kP, kT}));
    // Two entries, the input and the new copy, so no temporary file is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

TEST(ErrorTallyTest, CountersStopAtTheirLargestValue)
{
    ErrorTallyArray tally;
    const auto top = std::numeric_limits<std::int32_t>::max();
    // Slot 0 (the total) and slot 2, which CountFault with MissingLine increments, one below the
    // largest int32; slot 2's Corrected already at it.
    tally[0].Found = top - 1;
    tally[2].Found = top - 1;
    tally[2].Corrected = top;
    // Three counts would carry each counter past the largest value; each must stay at it instead
    // of wrapping.
    for (int i = 0; i < 3; ++i)
        CountFault(tally, ErrorSlot::MissingLine, true);
    EXPECT_EQ(tally[0].Found, top);
    EXPECT_EQ(tally[2].Found, top);
    EXPECT_EQ(tally[2].Corrected, top);
}

TEST(ScanIgesFileTest, CrAfterTheFirstPieceReadsTheFileAgainAsWritten)
{
    // The first piece shows LF line ends only, a CR comes later: the file is not one without
    // CR, so it is read as written, from its start, and its copy holds no line of the first
    // reading.
    TempDir dir;
    std::string bytes;
    int n = 0;
    // 81-byte LF-ended cards past kScanPieceSize + 1000 bytes, so no CR appears in the first
    // piece.
    while (bytes.size() < kScanPieceSize + 1000)
        bytes += Card("x", 'S', ++n) + "\n";
    // The file's only CR, past the first piece.
    bytes += Card("y", 'S', ++n) + "  \r\n";
    WriteBytes(dir / "f.igs", bytes);
    AnalysisState state;
    const auto outcome = ScanIgesFile(dir / "f.igs", state);
    ASSERT_TRUE(outcome.Result) << StatusCode(outcome.Problem.Status);
    const AnalysisResult& r = *outcome.Result;
    EXPECT_EQ(r.LineEnds, "mixed");
    // Read as written: one long line up to the CR.
    EXPECT_EQ(r.SLineCount, 1);
    EXPECT_EQ(state.Tally(ErrorSlot::LineTooLong).Found, 1);
    // The copy holds the long line cut to its first 80 columns, which are exactly card 1.
    EXPECT_EQ(ReadBytes(outcome.CopyPath), Card("x", 'S', 1) + "\r\n");
    // Two entries, the input and this copy: nothing of the first LF reading remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

// Wherever the first CR of a file whose first piece has none stands (at the end of a line, in
// a line across the two pieces, after a stop, in a line with a TAB), the file is read as if it
// had been read as written from the start: the same record, tally, findings and copy.
TEST(ScanIgesFileTest, ALaterCrReadsTheFileAsWrittenWhereverItStands)
{
    // The first piece of a file larger than one ends in the line after lfLines.
    std::string lfLines;
    int n = 0;
    // 3,236 cards of 81 bytes are 262,116 bytes, 28 short of kScanFirstPiece (262,144), so the
    // next line runs across the end of the first piece.
    while (lfLines.size() < kScanFirstPiece - 40)
        lfLines += Card("x", 'S', ++n) + "\n";
    std::string across = lfLines + Card("y", 'S', ++n) + "\n";
    // The CR lands 10 bytes past the first piece, inside the y line that started 28 bytes before
    // it.
    across.insert(kScanFirstPiece + 10, "\r");
    std::string tail;
    // More than kScanPieceSize more bytes, so each case is larger than one piece, as the assertion
    // below checks.
    for (int t = 1; tail.size() < kScanPieceSize; ++t)
        tail += Card("z", 'S', n + t) + "\n";
    const std::pair<const char*, std::string> cases[] = {
        {"at the end of a line", lfLines + Card("y", 'S', ++n) + "\r\n" + tail},
        {"in a line across the pieces", across + tail},
        {"after a stop in the same piece",
         lfLines + Card("-1,2;", 'P', 1) + "\n" + tail + Card("w", 'S', 9) + "\r\n"},
        {"in a line with a TAB", lfLines + Card("\tx", 'S', ++n) + "\r\n" + tail},
        {"none", lfLines + tail},
    };
    // One comparable trace per scan: the status, LineEnds, S line count and stop line, every tally
    // slot, each finding as code@line, and the copy's bytes when one is kept.
    const auto scan = [](const std::string& bytes, bool asWritten) {
        TempDir dir;
        WriteBytes(dir / "f.igs", bytes);
        AnalysisState state;
        ScanOptions options;
        options.StrictLineEnds = asWritten;
        const auto outcome = ScanIgesFile(dir / "f.igs", state, options);
        std::vector<std::string> trace = {std::string(StatusCode(outcome.Problem.Status))};
        if (outcome.Result)
            trace.insert(trace.end(),
                         {outcome.Result->LineEnds, std::to_string(outcome.Result->SLineCount),
                          std::to_string(outcome.Result->StoppedAtLine)});
        for (const auto& cell : state.ErrorTally)
            trace.push_back(std::to_string(cell.Found));
        for (const auto& finding : outcome.Findings.All())
            trace.push_back(std::string(CodeName(finding.Code)) + "@" +
                            std::to_string(finding.Line));
        if (outcome.Fate == CopyFate::Kept)
            trace.push_back(ReadBytes(outcome.CopyPath));
        return trace;
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        ASSERT_GT(bytes.size(), kScanPieceSize);
        // The default reading, which starts out at LF because the first piece has no CR.
        const auto trace = scan(bytes, false);
        // Without any CR the file stays read at LF (trace[1] is LineEnds when a record exists);
        // each other case must trace exactly as a strict reading from the start.
        if (std::string_view(name) == "none")
            EXPECT_EQ(trace[1], "LF");
        else
            EXPECT_EQ(trace, scan(bytes, true));
    }
}

TEST(ScanFindingsTest, EachFaultOfTheTallyIsFoundAtItsLine)
{
    TempDir dir;
    const std::string path = dir / "f.igs";
    WriteBytes(path,
               DosLines({Card("start", 'S', 1), Card(kGlobal1, 'G', 1), Card(kGlobal2, 'G', 2),
                         Card(kGlobal3, 'G', 3), "", Card("     600       1", 'D', 1) + "  ",
                         Card("", 'D', 2), Card("600,1;", 'P', 1), kT}));
    AnalysisState state;
    const auto outcome = ScanIgesFile(path, state);
    ASSERT_TRUE(outcome.Result) << StatusCode(outcome.Problem.Status);
    const FindingList& f = outcome.Findings;
    struct Expected
    {
        FindingCode code;
        std::uint64_t line;
        std::uint32_t column;
        std::vector<std::string> values;
    };
    // The empty line is found at column 0; the overlong line at column 81, the first past 80, with
    // its length 82 as value; the unknown type at column 1 with its number.
    const Expected expected[] = {
        {FindingCode::NoSectionLetter, 5, 0, {}},
        {FindingCode::LineTooLong, 6, 81, {"82"}},
        {FindingCode::EntityTypeUnknown, 8, 1, {"600"}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(std::string(CodeName(e.code)));
        ASSERT_EQ(f.Count(e.code), 1u);
        EXPECT_EQ(f.Kept(e.code)[0].Line, e.line);
        EXPECT_EQ(f.Kept(e.code)[0].Column, e.column);
        EXPECT_EQ(f.Kept(e.code)[0].Values, e.values);
    }
    EXPECT_EQ(f.Count(FindingCode::LfLineEnds), 0u);
    EXPECT_EQ(f.Count(FindingCode::ScanStopped), 0u);
}

TEST(ScanFindingsTest, StopAndUnixLineEndsAreFindingsToo)
{
    TempDir dir;
    const std::string path = dir / "f.igs";
    WriteBytes(path, Card("x", 'S', 1) + "\n" + std::string(72, ' ') + "S99999999999\n");
    AnalysisState state;
    const auto outcome = ScanIgesFile(path, state);
    ASSERT_TRUE(outcome.Result);
    EXPECT_EQ(outcome.Findings.Count(FindingCode::LfLineEnds), 1u);
    ASSERT_EQ(outcome.Findings.Count(FindingCode::ScanStopped), 1u);
    EXPECT_EQ(outcome.Findings.Kept(FindingCode::ScanStopped)[0].Line, 2u);
    EXPECT_EQ(outcome.Findings.Kept(FindingCode::ScanStopped)[0].Values,
              std::vector<std::string>{"sequence-out-of-range"}); // a code, not a sentence
}

TEST(ScanFindingsTest, ManyFaultsKeepTheFirstAndCountAll)
{
    TempDir dir;
    const std::string path = dir / "f.igs";
    // 100,000 CRs make 100,000 empty lines without a letter, followed by a Terminate card.
    WriteBytes(path, std::string(100000, '\r') + Card("", 'T', 1));
    for (const std::size_t kept : {std::size_t{100}, std::size_t{0}}) {
        AnalysisState state;
        ScanOptions options;
        options.WriteCopy = false;
        // 100 keeps the first hundred findings and 0 keeps all; the count is exact either way.
        options.MaxFindings = kept;
        const auto outcome = ScanIgesFile(path, state, options);
        ASSERT_TRUE(outcome.Result);
        EXPECT_EQ(outcome.Findings.Count(FindingCode::NoSectionLetter), 100000u);
        const auto first = outcome.Findings.Kept(FindingCode::NoSectionLetter);
        ASSERT_EQ(first.size(), kept == 0 ? 100000u : kept);
        EXPECT_EQ(first.front().Line, 1u);
        EXPECT_EQ(first.back().Line, first.size());
    }
}

} // namespace
} // namespace engine
