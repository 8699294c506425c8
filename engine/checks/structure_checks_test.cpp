/*
 * Checks the structure checks against small hand-made files in the column layout of Start, Global,
 * Directory Entry, Parameter Data and Terminate lines. A sound sixteen-line file is built from
 * fixed cards. Each parameterized case applies one change to it, and CheckLines must then return
 * exactly the listed findings, in order, both when told everything a scan knows of each line and
 * when told the least. Further tests feed StructureChecks directly, push line numbers past 32
 * bits, run Global text across G lines, and compare the Directory/Parameter findings on random
 * files with a plain map-based reading of the same rules defined here. Large generated files
 * measure the memory kept per entry and the counting of findings beyond those kept.
 */
#include "engine/checks/structure_checks.h"
#include "engine/testing/checks_test_support.h"
#include "engine/testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace engine {
namespace {

using testing::Card;
using testing::CheckLines;

// `text` right-aligned in `width` columns.
std::string Right(std::string_view text, std::size_t width)
{
    // The pad is width minus the text's length, clamped at zero. A text longer than width comes
    // back whole and pushes later columns right. Right("3", 8) gives seven blanks and then "3".
    std::string field(width - std::min(width, text.size()), ' ');
    field += text;
    return field;
}

// Fields of 8 columns, each right-aligned, as a Directory Entry line has them.
std::string Fields(std::initializer_list<std::string_view> fields)
{
    // Each field takes 8 columns, so field k (counted from 1) lands in columns 8k-7 to 8k. The
    // second field, the pointer, is columns 9-16, and the fourth, the line count, is columns
    // 25-32: the columns the Directory findings report.
    std::string line;
    for (auto field : fields)
        line += Right(field, 8);
    return line;
}

// A Parameter Data line's data part: the parameters in columns 1-64, the back pointer
// right-aligned in columns 66-72.
std::string PData(std::string_view parameters, std::string_view back)
{
    // resize pads the parameters with blanks to 64 columns, or cuts longer text to 64. The blank
    // and the 7-column back pointer after it then always make a 72-column data part.
    std::string data(parameters);
    data.resize(64, ' ');
    return data + " " + Right(back, 7);
}

// A card with columns 74 on replaced by `sequence`.
std::string WithSequence(const std::string& card, std::string_view sequence)
{
    // The first 73 columns are kept: the 72 data columns and the section letter in column 73. The
    // new sequence text therefore begins at column 74, whatever its length.
    return card.substr(0, 73) + std::string(sequence);
}

// A first Directory Entry line with another status number (columns 65-72).
std::string WithStatus(const std::string& data, std::string_view status)
{
    // The first eight 8-column fields are kept and the ninth, the status number, is replaced by
    // `status`. The cases pass exactly 8 characters, so the line keeps 72 data columns.
    return data.substr(0, 64) + std::string(status);
}

// Only the first occurrence of `from` is replaced. A missing `from` fails the running test through
// EXPECT_NE and leaves `text` unchanged, so a case whose edit matched nothing cannot pass
// unnoticed.
std::string Replaced(std::string text, std::string_view from, std::string_view to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The Global text, split over three G lines. Parameters are numbered across all three: kG1 holds
// parameters 1-14, kG2 holds 15-24 and kG3 holds 25-26, the numbers the Global findings report.
const std::string kG1 = "1H,,1H;,4HSEND,8HPART.IGS,3HSYS,3HPRE,32,38,6,308,15,4HRECV,1.0,2,";
const std::string kG2 = "2HMM,1,0.01,15H20240101.120000,0.001,100.0,6HAUTHOR,3HORG,11,0,";
const std::string kG3 = "15H20240102.130000,3HAP1;";

const std::string kD1 = Fields({"110", "1", "0", "1", "0", "0", "0", "0", "00000000"});
const std::string kD2 = Fields({"110", "0", "0", "1", "0", "", "", "", "0"});
const std::string kD3 = Fields({"126", "2", "0", "1", "0", "0", "0", "0", "00010000"});
const std::string kD4 = Fields({"126", "0", "0", "3", "0", "", "", "", "0"});
const std::string kD5 = Fields({"116", "5", "0", "1", "0", "0", "0", "0", "00000000"});
const std::string kD6 = Fields({"116", "0", "0", "1", "0", "", "", "", "0"});

const std::string kP1 = "110,0.,0.,0.,1.,1.,0.;";
const std::string kP2 = "126,2,1,0,0,1,0,0.,0.,0.,1.,1.,1.,1.,1.,1.,";
const std::string kP3 = "0.,0.,0.,1.,0.,0.,1.,0.,0.,0.,1.,";
const std::string kP4 = "0.,1.;";
const std::string kP5 = "116,1.,2.,3.,0;";

// A small sound file: three entries (a line, a spline curve of three P lines, a point).
//  line 1 S, 2-4 G, 5-10 D (entries 1, 3, 5), 11-15 P, 16 T.
std::vector<std::string> SoundFile()
{
    return {
        Card("A sound file for the structure checks", 'S', 1),
        Card(kG1, 'G', 1),
        Card(kG2, 'G', 2),
        Card(kG3, 'G', 3),
        Card(kD1, 'D', 1),
        Card(kD2, 'D', 2),
        Card(kD3, 'D', 3),
        Card(kD4, 'D', 4),
        Card(kD5, 'D', 5),
        Card(kD6, 'D', 6),
        Card(PData(kP1, "1"), 'P', 1),
        Card(PData(kP2, "3"), 'P', 2),
        Card(PData(kP3, "3"), 'P', 3),
        Card(PData(kP4, "3"), 'P', 4),
        Card(PData(kP5, "5"), 'P', 5),
        Card("S0000001G0000003D0000006P0000005", 'T', 1),
    };
}

// Line is the 1-based file line, or 0 where the finding belongs to no line. Column is 1-based, or
// 0 where no single column is meant, as the expected findings below use it.
Finding F(FindingCode code, std::uint64_t line, std::uint32_t column,
          std::vector<std::string> values, FindingDetail detail = FindingDetail::None)
{
    return Finding{code, line, column, std::move(values), detail};
}

// 1-based column of the character `offset` places into the first occurrence of `part` in `text`.
std::uint32_t ColumnOf(std::string_view text, std::string_view part, std::size_t offset = 0)
{
    // The EXPECT fails the test if `part` is absent. ColumnOf(kG1, ",32,", 1) is the column of the
    // "3" of 32, since the comma itself is at offset 0.
    const auto at = text.find(part);
    EXPECT_NE(at, std::string_view::npos) << part;
    return static_cast<std::uint32_t>(at + offset + 1);
}

using Change = std::function<void(std::vector<std::string>&)>;

// One parameterized case: a change applied to the sound file and the findings CheckLines must
// return for it, in order.
struct Case
{
    // Used as the test name, so it must be unique within its table.
    std::string name;
    // Null leaves the sound file unchanged.
    Change change;
    std::vector<Finding> expected;
    // False runs the checks as if reading stopped before the end. The cases show that findings
    // needing the whole file are then not given: a missing Terminate line, an odd number of D
    // lines, or a P line missing from a range.
    bool readToEnd = true;
};

// Lets googletest print a case by its name in failure messages instead of its bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// The case name becomes the test name, so names in one table must differ and hold only letters and
// digits.
std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

class StructureChecksTest : public ::testing::TestWithParam<Case>
{
};

// Told everything the scan knows of each line, or only the least (the checks then read the
// sequence numbers and look for control characters themselves): the same findings.
TEST_P(StructureChecksTest, FindsExactlyTheseFindings)
{
    const Case& c = GetParam();
    auto lines = SoundFile();
    // The change works on a fresh copy of the sound file in each test, so no case sees another's
    // edits.
    if (c.change)
        c.change(lines);
    EXPECT_EQ(CheckLines(lines, c.readToEnd, testing::Told::Full), c.expected);
    EXPECT_EQ(CheckLines(lines, c.readToEnd, testing::Told::Plain), c.expected);
}

// Line n of the file (1-based).
std::string& At(std::vector<std::string>& lines, std::size_t n)
{
    // n is 1-based. vector::at throws for 0 (which wraps to the largest size) or for n past the
    // end, failing the test instead of touching memory outside.
    return lines.at(n - 1);
}

void Erase(std::vector<std::string>& lines, std::size_t n)
{
    // n must lie between 1 and the number of lines. The lines after it move up one, so later file
    // line numbers in the expected findings are one lower.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(n - 1));
}

// Puts `line` in place n, the line there and those after it moving down.
void Insert(std::vector<std::string>& lines, std::size_t n, std::string line)
{
    // n may be one past the last line, which appends.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(n - 1), std::move(line));
}

using C = FindingCode;
using D = FindingDetail;

std::vector<Case> StartAndOrderCases()
{
    return {
        {"SoundFile", nullptr, {}},
        {"BlankAndLetterlessLinesBeforeTheStart",
         [](auto& l) {
             // Neither inserted line has a section letter in column 73, so both are passed over
             // before the start, and the file still gives no finding.
             Insert(l, 1, "");
             Insert(l, 2, "a line without a section letter");
         },
         {}},
        {"FirstLineWithALetterIsAGLine",
         [](auto& l) { Erase(l, 1); },
         {F(C::StartMissing, 1, 73, {}), F(C::TerminateCount, 15, 1, {"1", "S", "0"})}},
        {"CompressedFormFlagLine",
         [](auto& l) { Insert(l, 1, Card("compressed", 'C', 1)); },
         {F(C::StartMissing, 1, 73, {}, D::Compressed)}},
        // The flag is the first line's; a C elsewhere, or an F, is no section letter.
        {"CLineAfterTheStartLine", [](auto& l) { Insert(l, 2, Card("", 'C', 1)); }, {}},
        {"FInTheFirstLine", [](auto& l) { Insert(l, 1, Card("compressed?", 'F', 1)); }, {}},
        {"NoLineWithALetter",
         [](auto& l) {
             // None of these lines has a letter in column 73, so no section ever starts.
             l = {"plain text", "", "more"};
         },
         {F(C::StartMissing, 0, 0, {}), F(C::TerminateMissing, 0, 0, {})}},
        {"NoLineWithALetterStoppedEarly", [](auto& l) { l = {"plain text"}; }, {}, false},
        {"DLineAfterAPLine",
         [](auto& l) { std::swap(At(l, 10), At(l, 11)); },
         {F(C::SectionOrder, 11, 73, {"D", "P"})}},
        {"GLineAfterDLinesWithTheLinesAroundItInOrder",
         [](auto& l) {
             // The G line is a second Global section of its own: its delimiters are read as
             // those of the whole file ("15H20240102.130000", which matches no character).
             const std::string g3 = At(l, 4);
             Erase(l, 4);
             Insert(l, 6, g3);
         },
         {F(C::SectionOrder, 6, 73, {"G", "D"}),
          F(C::ParameterType, 11, 1, {"", "110", "1"}, D::Unreadable),
          F(C::ParameterType, 12, 1, {"", "126", "3"}, D::Unreadable),
          F(C::ParameterType, 15, 1, {"", "116", "5"}, D::Unreadable)}},
        {"SLineAfterTheTerminateLineIsLeftToAfterTerminate",
         [](auto& l) { l.push_back(Card("late", 'S', 2)); },
         {F(C::TerminateCount, 16, 1, {"1", "S", "2"}), F(C::AfterTerminate, 17, 0, {"1"})}},
        {"LinesAfterTheTerminateLine",
         [](auto& l) {
             l.push_back("");
             l.push_back("\x1a");
             l.push_back("");
             l.push_back("junk after the end");
         },
         {F(C::AfterTerminate, 18, 0, {"2"})}},
        {"EmptyLineAfterTheTerminateLine", [](auto& l) { l.push_back(""); }, {}},
    };
}

// Terminate values are the count the line states (its text where unreadable), the section letter
// expected there, and the number of lines of that section found. The column is the start of the
// 8-column group: 1, 9, 17 or 25 for S, G, D and P.
std::vector<Case> TerminateCases()
{
    const auto tLine = [](std::string counts) {
        return [counts](auto& l) { At(l, 16) = Card(counts, 'T', 1); };
    };
    // Each count is a letter and seven columns. Blanks before the digits are read, while blanks
    // after them or a wrong letter make the group unreadable. A second Terminate line is not
    // compared, only reported as a line after the end. A run stopped early compares no counts, as
    // the wrong S count of 9 shows.
    return {
        {"NoTerminateLine", [](auto& l) { Erase(l, 16); }, {F(C::TerminateMissing, 0, 0, {})}},
        {"NoTerminateLineStoppedEarly", [](auto& l) { Erase(l, 16); }, {}, false},
        {"TerminateCountsMoreDLines",
         tLine("S0000001G0000003D0000008P0000005"),
         {F(C::TerminateCount, 16, 17, {"8", "D", "6"})}},
        {"TerminateCountUnreadable",
         tLine("S0000001G000x003D0000006P0000005"),
         {F(C::TerminateCount, 16, 9, {"G000x003", "G", "3"}, D::Unreadable)}},
        {"TerminateCountWithoutDigits",
         tLine("S0000001G       D0000006P0000005"),
         {F(C::TerminateCount, 16, 9, {"G       ", "G", "3"}, D::Unreadable)}},
        {"TerminateCountWithBlanksAfterTheDigits",
         tLine("S0000001G0000003D6      P0000005"),
         {F(C::TerminateCount, 16, 17, {"D6      ", "D", "6"}, D::Unreadable)}},
        {"TerminateCountOfTheWrongLetter",
         tLine("S0000001G0000003D0000006D0000005"),
         {F(C::TerminateCount, 16, 25, {"D0000005", "P", "5"}, D::Unreadable)}},
        {"TerminateCountsWithBlanksBeforeTheDigits", tLine("S      1G      3D      6P      5"), {}},
        {"TerminateCountsWrongStoppedEarly", tLine("S0000009G0000003D0000006P0000005"), {}, false},
        {"OnlyTheFirstTerminateLineCounts",
         [](auto& l) { l.push_back(Card("S0000009G0000009D0000009P0000009", 'T', 2)); },
         {F(C::AfterTerminate, 17, 0, {"1"})}},
    };
}

// Sequence findings give the text found in columns 74-80 and the number expected. An unreadable
// number still moves the expected one on by one, while a readable wrong one sets the next expected
// number to itself plus one.
std::vector<Case> SequenceCases()
{
    return {
        {"StartLineNumbered2",
         [](auto& l) { At(l, 1) = WithSequence(At(l, 1), "0000002"); },
         {F(C::SequenceNumber, 1, 74, {"2", "1"})}},
        {"UnreadableNumberMovesTheExpectedOneOn",
         [](auto& l) { At(l, 3) = WithSequence(At(l, 3), "   x   "); },
         {F(C::SequenceNumber, 3, 74, {"   x   ", "2"}, D::Unreadable)}},
        {"BlankNumber",
         [](auto& l) { At(l, 3) = WithSequence(At(l, 3), "       "); },
         {F(C::SequenceNumber, 3, 74, {"       ", "2"}, D::Unreadable)}},
        {"SignedNumber",
         [](auto& l) { At(l, 3) = WithSequence(At(l, 3), "     +2"); },
         {F(C::SequenceNumber, 3, 74, {"     +2", "2"}, D::Unreadable)}},
        {"NumbersWithBlanksAroundThem",
         [](auto& l) {
             // Blanks before, after or on both sides of the digits are all read as the number.
             At(l, 1) = WithSequence(At(l, 1), "      1");
             At(l, 2) = WithSequence(At(l, 2), "1      ");
             At(l, 3) = WithSequence(At(l, 3), "   2   ");
         },
         {}},
        {"NumberAfterAWrongOneFollowsTheWrongOne",
         [](auto& l) {
             At(l, 11) = WithSequence(At(l, 11), "0000011");
             for (std::size_t n = 12; n <= 15; ++n)
                 At(l, n) = WithSequence(At(l, n), "00000" + std::to_string(n));
         },
         // The P lines are numbered 11 to 15: only the first breaks the sequence, and no P line
         // numbered as the pointers exists.
         {F(C::DirectoryPointer, 5, 0, {"1", "1", "1"}, D::MissingLine),
          F(C::DirectoryPointer, 7, 0, {"2", "2", "4"}, D::MissingLine),
          F(C::DirectoryPointer, 9, 0, {"5", "5", "5"}, D::MissingLine),
          F(C::SequenceNumber, 11, 74, {"11", "1"})}},
    };
}

// A pointer or count finding shows the field's text with blanks trimmed. MissingLine shows the
// first absent P number, then the range's first and last. Entry-level findings sit at the entry's
// first D line with column 0.
std::vector<Case> DirectoryCases()
{
    return {
        {"OddNumberOfDLines",
         [](auto& l) { Erase(l, 10); },
         {F(C::DirectoryOdd, 9, 0, {"5"}), F(C::TerminateCount, 15, 17, {"6", "D", "5"})}},
        {"OddNumberOfDLinesStoppedEarly", [](auto& l) { Erase(l, 10); }, {}, false},
        {"EntityTypesDiffer",
         [](auto& l) { At(l, 8) = Card(Replaced(kD4, "     126", "     128"), 'D', 4); },
         {F(C::DirectoryType, 8, 1, {"128", "126"})}},
        {"EntityTypesDifferOnlyInBlanks",
         [](auto& l) { At(l, 8) = Card(Replaced(kD4, "     126", "126     "), 'D', 4); },
         {}},
        {"PointerUnreadable",
         [](auto& l) { At(l, 7) = Card(Replaced(kD3, "       2", "      2x"), 'D', 3); },
         {F(C::DirectoryPointer, 7, 9, {"2x"})}},
        {"PointerZero",
         [](auto& l) { At(l, 7) = Card(Replaced(kD3, "       2", "       0"), 'D', 3); },
         {F(C::DirectoryPointer, 7, 9, {"0"})}},
        {"PointerAndCountBothWrongGiveOneFinding",
         [](auto& l) {
             // Only the pointer finding is given: with no readable pointer, the entry's count is
             // not looked at.
             At(l, 7) = Card(Replaced(kD3, "       2", "      -1"), 'D', 3);
             At(l, 8) = Card(Replaced(kD4, "       3", "       0"), 'D', 4);
         },
         {F(C::DirectoryPointer, 7, 9, {"-1"})}},
        {"PointerLeftAligned",
         [](auto& l) { At(l, 7) = Card(Replaced(kD3, "       2", "2       "), 'D', 3); },
         {}},
        {"PointerWithASign",
         [](auto& l) { At(l, 7) = Card(Replaced(kD3, "       2", "      +2"), 'D', 3); },
         {}},
        {"PointerWithATab",
         [](auto& l) { At(l, 7) = Card(Replaced(kD3, "       2", "\t      2"), 'D', 3); },
         {F(C::DirectoryPointer, 7, 9, {"\t      2"}), F(C::ControlCharacter, 7, 9, {"9", "09"})}},
        {"LineCountOfEightDigits",
         [](auto& l) { At(l, 8) = Card(Replaced(kD4, "       3", "99999999"), 'D', 4); },
         {F(C::DirectoryPointer, 7, 0, {"6", "2", "100000000"}, D::MissingLine)}},
        {"LineCountZero",
         [](auto& l) { At(l, 8) = Card(Replaced(kD4, "       3", "       0"), 'D', 4); },
         // At the field: the entry's second line, columns 25-32.
         {F(C::DirectoryPointer, 8, 25, {"0"}, D::LineCount)}},
        {"LineCountBlankIsZero",
         [](auto& l) { At(l, 8) = Card(Replaced(kD4, "       3", "        "), 'D', 4); },
         {F(C::DirectoryPointer, 8, 25, {""}, D::LineCount)}},
        {"LineCountWithBlanksAroundIt",
         [](auto& l) { At(l, 8) = Card(Replaced(kD4, "       3", "  +3    "), 'D', 4); },
         {}},
        {"StatusSubordinateSwitchAbove3",
         [](auto& l) { At(l, 5) = Card(WithStatus(kD1, "00040000"), 'D', 1); },
         {F(C::StatusNumber, 5, 65, {"00040000"})}},
        {"StatusEntityUseAbove6",
         [](auto& l) { At(l, 5) = Card(WithStatus(kD1, "0000 7 0"), 'D', 1); },
         {F(C::StatusNumber, 5, 65, {"0000 7 0"})}},
        {"StatusNotDigits",
         [](auto& l) { At(l, 5) = Card(WithStatus(kD1, "0a000000"), 'D', 1); },
         {F(C::StatusNumber, 5, 65, {"0a000000"})}},
        {"StatusOfBlanks",
         [](auto& l) { At(l, 5) = Card(WithStatus(kD1, "        "), 'D', 1); },
         {}},
        {"StatusHierarchyAbove2AfterABlank",
         [](auto& l) { At(l, 5) = Card(WithStatus(kD1, "000000 3"), 'D', 1); },
         {F(C::StatusNumber, 5, 65, {"000000 3"})}},
        {"StatusWithTheBlankAfterTheDigit",
         [](auto& l) { At(l, 5) = Card(WithStatus(kD1, "1 3 6 2 "), 'D', 1); },
         {}},
        {"StatusAtItsHighestValues",
         [](auto& l) { At(l, 5) = Card(WithStatus(kD1, " 1 3 602"), 'D', 1); },
         {}},
        {"DNumbersRestartInTheSecondEntry",
         [](auto& l) {
             At(l, 7) = WithSequence(At(l, 7), "0000001");
             At(l, 8) = WithSequence(At(l, 8), "0000002");
         },
         // The entry numbered 1 twice: back pointers name the first; 3 names none. The lines
         // are in the second entry's range, which is tested for existence only.
         {F(C::SequenceNumber, 7, 74, {"1", "3"}), F(C::SequenceNumber, 9, 74, {"5", "3"}),
          F(C::ParameterBackPointer, 12, 66, {"3", "1", "2", "4"}, D::NoEntryInRange),
          F(C::ParameterBackPointer, 13, 66, {"3", "1", "2", "4"}, D::NoEntryInRange),
          F(C::ParameterBackPointer, 14, 66, {"3", "1", "2", "4"}, D::NoEntryInRange)}},
        {"RepeatedEntryNumberWithAMissingLineInItsRange",
         [](auto& l) {
             At(l, 9) = Card(Replaced(kD5, "       5", "       6"), 'D', 5);
             At(l, 9) = WithSequence(At(l, 9), "0000003");
             At(l, 10) = WithSequence(At(l, 10), "0000004");
         },
         // Entry 3 twice: the second's range is P line 6, which does not exist; which lines
         // point back to it is not asked.
         {F(C::SequenceNumber, 9, 74, {"3", "5"}),
          F(C::DirectoryPointer, 9, 0, {"6", "6", "6"}, D::MissingLine),
          F(C::ParameterBackPointer, 15, 66, {"5"}, D::NoEntry)}},
    };
}

// Back-pointer values are the back pointer first. Where the pointer names a confirmed entry, that
// entry's range follows. Where another entry's range holds the line, that entry's number and range
// come next.
std::vector<Case> DirectoryParameterCases()
{
    // Rewrites file line n as P line n - 10 with the given parameters and back pointer, keeping
    // the sound file's P numbering.
    const auto pLine = [](std::size_t n, const std::string& parameters, std::string back) {
        return [n, parameters, back](auto& l) {
            At(l, n) = Card(PData(parameters, back), 'P', static_cast<int>(n - 10));
        };
    };
    return {
        {"PLineOfARangeMissing",
         [](auto& l) { Erase(l, 13); },
         {F(C::DirectoryPointer, 7, 0, {"3", "2", "4"}, D::MissingLine),
          F(C::SequenceNumber, 13, 74, {"4", "3"}), F(C::TerminateCount, 15, 25, {"5", "P", "4"})}},
        {"PLineOfARangeMissingStoppedEarly",
         [](auto& l) { Erase(l, 13); },
         {F(C::SequenceNumber, 13, 74, {"4", "3"})},
         false},
        {"CountOneShortLeavesAStrayLine",
         [](auto& l) { At(l, 8) = Card(Replaced(kD4, "       3", "       2"), 'D', 4); },
         {F(C::DirectoryPointer, 7, 0, {"2", "4", "3", "2", "2"}, D::BackPointers)}},
        {"CountOneLongTakesTheNextEntrysLine",
         [](auto& l) { At(l, 8) = Card(Replaced(kD4, "       3", "       4"), 'D', 4); },
         {F(C::DirectoryPointer, 7, 0, {"2", "4", "3", "2", "4"}, D::BackPointers)}},
        {"CountOneShortStoppedEarly",
         [](auto& l) { At(l, 8) = Card(Replaced(kD4, "       3", "       2"), 'D', 4); },
         {},
         false},
        {"MiddleLinePointsToAnotherEntry",
         pLine(13, kP3, "5"),
         {F(C::ParameterBackPointer, 13, 66, {"5", "5", "5", "3", "2", "4"},
            D::OutsideRangeInRange)}},
        {"MiddleLinePointsToAnotherEntryStoppedEarly",
         pLine(13, kP3, "5"),
         {F(C::ParameterBackPointer, 13, 66, {"5", "5", "5", "3", "2", "4"},
            D::OutsideRangeInRange)},
         false},
        {"MiddleLineNamesNoEntry",
         pLine(13, kP3, "7"),
         {F(C::ParameterBackPointer, 13, 66, {"7", "3", "2", "4"}, D::NoEntryInRange)}},
        {"MiddleLineBackPointerUnreadable",
         pLine(13, kP3, "3a"),
         {F(C::ParameterBackPointer, 13, 66, {"3", "2", "4"}, D::UnreadableInRange)}},
        {"BlankBackPointerIsZero",
         pLine(13, kP3, ""),
         {F(C::ParameterBackPointer, 13, 66, {"0", "3", "2", "4"}, D::NoEntryInRange)}},
        {"BackPointerWithBlanksAroundIt", pLine(13, kP3, " 3  "), {}},
        {"TextInColumn65IsNotPartOfTheBackPointer",
         [](auto& l) {
             // The back pointer 3 ends in column 72 and the 9 sits in column 65, the blank between
             // the parameters and the back pointer.
             std::string data = kP3;
             data.resize(64, ' ');
             At(l, 13) = Card(data + "9      3", 'P', 3);
         },
         {}},
        // Neither range is confirmed: the line at the end of one points to the other.
        {"LastLineOfAnEntryPointsToTheNext",
         pLine(14, kP4, "5"),
         {F(C::DirectoryPointer, 7, 0, {"2", "3", "2", "2", "3"}, D::BackPointers),
          F(C::DirectoryPointer, 9, 0, {"4", "5", "2", "5", "1"}, D::BackPointers)}},
        {"RepeatedPNumberTakesNoPart",
         [](auto& l) { Insert(l, 12, Card(PData(kP1, "9"), 'P', 1)); },
         {F(C::SequenceNumber, 12, 74, {"1", "2"}), F(C::TerminateCount, 17, 25, {"5", "P", "6"})}},
        {"UnreadablePNumberTakesNoPart",
         [](auto& l) { At(l, 13) = WithSequence(Card(PData(kP3, "9"), 'P', 3), "  3x   "); },
         {F(C::DirectoryPointer, 7, 0, {"3", "2", "4"}, D::MissingLine),
          F(C::SequenceNumber, 13, 74, {"  3x   ", "3"}, D::Unreadable)}},
        {"SwappedPLinesDisturbNothingButTheSequence",
         [](auto& l) { std::swap(At(l, 12), At(l, 13)); },
         {F(C::SequenceNumber, 12, 74, {"3", "2"}), F(C::SequenceNumber, 13, 74, {"2", "4"}),
          F(C::SequenceNumber, 14, 74, {"4", "3"})}},
        {"EntityTypeDiffersFromTheEntry",
         pLine(11, Replaced(kP1, "110,", "112,"), "1"),
         {F(C::ParameterType, 11, 1, {"112", "110", "1"})}},
        {"EntityTypeUnreadable",
         pLine(15, Replaced(kP5, "116,", "X16,"), "5"),
         {F(C::ParameterType, 15, 1, {"", "116", "5"}, D::Unreadable)}},
        {"EntityTypeWithBlanksBeforeTheDelimiter",
         pLine(11, Replaced(kP1, "110,", " 110 ,"), "1"),
         {}},
        {"EntityTypeEndsAtTheRecordDelimiter", pLine(15, "116;", "5"), {}},
        // The entry of the point names a line inside the spline's lines.
        {"PointerIntoTheMiddleOfAnotherEntity",
         [](auto& l) { At(l, 9) = Card(Replaced(kD5, "       5", "       4"), 'D', 5); },
         {F(C::DirectoryPointer, 9, 0, {"5", "5", "1", "4", "1"}, D::BackPointers),
          F(C::ParameterType, 14, 1, {"", "116", "5"}, D::Unreadable)}},
    };
}

// Global findings give the parameter's number counted across all G lines and its text. The column
// is the value's first character, or the H for a Hollerith count; NotUnitName adds the units flag.
std::vector<Case> GlobalCases()
{
    // Rewrites file line n, G line n - 1, from the sound file's text of that line. n is 2, 3 or 4.
    const auto g = [](std::size_t n, std::string from, std::string to) {
        return [n, from, to](auto& l) {
            const std::string& text = n == 2 ? kG1 : n == 3 ? kG2 : kG3;
            At(l, n) = Card(Replaced(text, from, to), 'G', static_cast<int>(n - 1));
        };
    };
    // Applies a, then b, to the same lines, for cases that change two G lines.
    const auto both = [](Change a, Change b) {
        return [a, b](auto& l) {
            a(l);
            b(l);
        };
    };
    // kG1 as the first case changes it, used only to compute the column of its H.
    const std::string g1Broken = Replaced(kG1, "3HSYS", "5HSYS");
    // A date string of 13 or 15 characters is accepted, while one of 12, or of 15 with dashes, is
    // not. The units name is compared with the flag without regard to case, and is left unchecked
    // when the flag is 3 or defaulted.
    return {
        {"HollerithCountRunsIntoTheNextParameter",
         both(g(2, "3HSYS", "5HSYS"), g(3, ",11,0,", ",11,8,")),
         // Nothing after the broken string is looked at.
         {F(C::GlobalHollerith, 2, ColumnOf(g1Broken, "5HSYS", 1), {"5", "5"}, D::NoDelimiter)}},
        {"HollerithCountPastTheEnd",
         g(4, "3HAP1;", "99HAP1;"),
         {F(C::GlobalHollerith, 4, ColumnOf(kG3, "3HAP1", 2), {"26", "99"})}},
        {"HollerithWithBlanksBeforeItsDelimiter", g(2, "4HSEND,", "4HSEND  ,"), {}},
        {"HollerithHoldingDelimiters", g(2, "4HSEND", "4HS,;D"), {}},
        {"IntegerWithABlankInside",
         g(2, ",32,", ",3 2,"),
         {F(C::GlobalValue, 2, ColumnOf(kG1, ",32,", 1), {"7", "3 2"})}},
        {"IntegerParameterWrittenAsAString",
         g(2, ",6,308", ",1H6,308"),
         {F(C::GlobalValue, 2, ColumnOf(kG1, ",6,308", 1), {"9", "1H6"})}},
        {"IntegerParameterAReal",
         g(3, "2HMM,1,", "2HMM,1.5,"),
         {F(C::GlobalValue, 3, ColumnOf(kG2, ",1,", 1), {"16", "1.5"})}},
        {"DefaultedParameters", g(2, ",32,38,", ",,   ,"), {}},
        // A file name written bare, as some writers do: the usual string fault.
        {"StringWithoutItsCount",
         g(2, "8HPART.IGS", "/u/p.igs"),
         {F(C::GlobalValue, 2, ColumnOf(kG1, "8HPART.IGS"), {"4", "/u/p.igs"}, D::NotHollerith)}},
        {"UnitNameWithoutItsCount",
         g(3, "2HMM,", " MM ,"),
         {F(C::GlobalValue, 3, 2, {"15", "MM"}, D::NotHollerith)}},
        // Many writers use a lower-case exponent, and every reader takes it.
        {"RealWithSmallLetterExponent", g(2, ",1.0,2,", ",1.0e0,2,"), {}},
        {"RealWithSmallLetterDExponent", g(3, ",0.01,", ",1d-2,"), {}},
        {"RealWithoutExponentDigits",
         g(2, ",1.0,2,", ",1.0E,2,"),
         {F(C::GlobalValue, 2, ColumnOf(kG1, ",1.0,", 1), {"13", "1.0E"}, D::NotReal)}},
        {"RealWithTwoPoints",
         g(2, ",1.0,2,", ",1..0,2,"),
         {F(C::GlobalValue, 2, ColumnOf(kG1, ",1.0,", 1), {"13", "1..0"}, D::NotReal)}},
        {"RealsOfEveryAllowedForm",
         [](auto& l) {
             // Each rewritten value is a real in another allowed form: a sign with no digit before
             // the point and blanks around it, a trailing point, a D exponent, and an integer in
             // place of a real.
             At(l, 2) = Card(Replaced(kG1, ",1.0,2,", ", +.5E+2 ,2,"), 'G', 1);
             At(l, 3) =
                 Card(Replaced(Replaced(Replaced(kG2, ",0.01,", ",5.,"), ",0.001,", ",1.0D-3,"),
                               ",100.0,", ",-7,"),
                      'G', 2);
         },
         {}},
        {"ScaleZero",
         g(2, ",1.0,2,", ",0.,2,"),
         {F(C::GlobalValue, 2, ColumnOf(kG1, ",1.0,", 1), {"13", "0."}, D::NotAboveZero)}},
        {"ScaleNegative",
         g(2, ",1.0,2,", ",-1.0,2,"),
         {F(C::GlobalValue, 2, ColumnOf(kG1, ",1.0,", 1), {"13", "-1.0"}, D::NotAboveZero)}},
        {"ResolutionZeroWithoutPoint",
         g(3, ",0.001,", ",0,"),
         {F(C::GlobalValue, 3, ColumnOf(kG2, ",0.001,", 1), {"19", "0"}, D::NotAboveZero)}},
        {"MaxCoordinateNotAReal",
         g(3, ",100.0,", ",x,"),
         {F(C::GlobalValue, 3, ColumnOf(kG2, ",100.0,", 1), {"20", "x"}, D::NotReal)}},
        {"UnitsFlag12WithoutAUnitName",
         g(2, ",1.0,2,", ",1.0,12,"),
         {F(C::GlobalValue, 2, ColumnOf(kG1, ",2,", 1), {"14", "12"}, D::NotOneToEleven)}},
        {"UnitsNameNotTheFlags",
         g(3, "2HMM,", "4HINCH,"),
         {F(C::GlobalValue, 3, 1, {"15", "INCH", "2"}, D::NotUnitName)}},
        {"UnitsNameInSmallLetters", g(3, "2HMM,", "2Hmm,"), {}},
        {"UnitsFlag3AllowsAnyName",
         both(g(2, ",1.0,2,", ",1.0,3,"), g(3, "2HMM,", "5HYARDS,")),
         {}},
        {"UnitsNameUncheckedWhenTheFlagIsDefaulted",
         both(g(2, ",1.0,2,", ",1.0,,"), g(3, "2HMM,", "4HINCH,")),
         {}},
        {"DateOf12Characters",
         g(3, "15H20240101.120000", "12H240101.12000"),
         {F(C::GlobalValue, 3, ColumnOf(kG2, "15H2024"), {"18", "240101.12000"}, D::NotDate)}},
        {"DateWithDashes",
         g(3, "15H20240101.120000", "15H2024-01-01.1200"),
         {F(C::GlobalValue, 3, ColumnOf(kG2, "15H2024"), {"18", "2024-01-01.1200"}, D::NotDate)}},
        {"DateOf13Characters", g(3, "15H20240101.120000", "13H240101.120000"), {}},
        {"VersionFlag12",
         g(3, ",11,0,", ",12,0,"),
         {F(C::GlobalValue, 3, ColumnOf(kG2, ",11,", 1), {"23", "12"}, D::NotOneToEleven)}},
        {"DraftingStandard8",
         g(3, ",11,0,", ",11,8,"),
         {F(C::GlobalValue, 3, ColumnOf(kG2, ",11,0,", 4), {"24", "8"}, D::NotZeroToSeven)}},
        {"ModifiedDateWrong",
         g(4, "15H20240102.130000", "4H2024"),
         {F(C::GlobalValue, 4, 1, {"25", "2024"}, D::NotDate)}},
    };
}

// ShortLine gives the line's length. ControlCharacter gives the column and the byte in two hex
// digits, as the tab gives "09".
std::vector<Case> LineCases()
{
    // The sequence-number literals are split after the escape so that the digits after it are not
    // read into it: an octal escape takes up to three digits and a hex escape takes any number.
    // The NUL literal passes its length, 7, because it holds a NUL.
    return {
        {"LineOf74Columns",
         [](auto& l) { At(l, 1) = At(l, 1).substr(0, 73) + "1"; },
         {F(C::ShortLine, 1, 0, {"74"})}},
        {"LineOf73Columns",
         [](auto& l) { At(l, 1) = At(l, 1).substr(0, 73); },
         {F(C::SequenceNumber, 1, 74, {"", "1"}, D::Unreadable), F(C::ShortLine, 1, 0, {"73"})}},
        {"TabInColumn10",
         [](auto& l) { At(l, 1)[9] = '\t'; },
         {F(C::ControlCharacter, 1, 10, {"10", "09"})}},
        {"Byte127InColumn72",
         [](auto& l) { At(l, 1)[71] = '\x7f'; },
         {F(C::ControlCharacter, 1, 72, {"72", "7F"})}},
        {"ByteAbove127InColumn5",
         [](auto& l) { At(l, 1)[4] = '\xae'; },
         {F(C::ControlCharacter, 1, 5, {"5", "AE"})}},
        {"FirstOfTwoControlCharacters",
         [](auto& l) {
             // The NUL in column 5 comes before the tab in column 41, and only it is reported.
             At(l, 1)[40] = '\t';
             At(l, 1)[4] = '\0';
         },
         {F(C::ControlCharacter, 1, 5, {"5", "00"})}},
        // Columns 73-80 are the section letter's and the sequence number's, those beyond 80 the
        // overlong line's: only columns 1-72 are looked at, whatever the byte.
        {"ByteAbove127BeyondColumn80", [](auto& l) { At(l, 1) += "abc\xe9"; }, {}},
        {"TabBeyondColumn80", [](auto& l) { At(l, 1) += "abc\t"; }, {}},
        {"NulInTheSequenceNumber",
         [](auto& l) { At(l, 1)[76] = '\0'; },
         {F(C::SequenceNumber, 1, 74,
            {std::string("000\0"
                         "001",
                         7),
             "1"},
            D::Unreadable)}},
        {"ByteAbove127InTheSequenceNumber",
         [](auto& l) { At(l, 1)[76] = '\xae'; },
         {F(C::SequenceNumber, 1, 74,
            {"000\xae"
             "001",
             "1"},
            D::Unreadable)}},
        {"ControlCharacterInALineWithoutALetter", [](auto& l) { Insert(l, 2, "\t\x01"); }, {}},
    };
}

// Each table becomes its own suite, with tests named by the prefix and the case name.
INSTANTIATE_TEST_SUITE_P(StartAndOrder, StructureChecksTest,
                         ::testing::ValuesIn(StartAndOrderCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Terminate, StructureChecksTest, ::testing::ValuesIn(TerminateCases()),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Sequence, StructureChecksTest, ::testing::ValuesIn(SequenceCases()),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Directory, StructureChecksTest, ::testing::ValuesIn(DirectoryCases()),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(DirectoryAndParameters, StructureChecksTest,
                         ::testing::ValuesIn(DirectoryParameterCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Global, StructureChecksTest, ::testing::ValuesIn(GlobalCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Lines, StructureChecksTest, ::testing::ValuesIn(LineCases()), CaseName);

// Lines numbered from just below 2^32 on, so that the entries straddle that mark: every finding
// is at the same line, counted from there.
TEST(StructureChecks, LineNumbersBeyond32BitsAreKeptWhole)
{
    constexpr std::uint64_t kFirstLine = (std::uint64_t{1} << 32) - 6;
    for (const auto& cases :
         {StartAndOrderCases(), TerminateCases(), SequenceCases(), DirectoryCases(),
          DirectoryParameterCases(), GlobalCases(), LineCases()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto lines = SoundFile();
            if (c.change)
                c.change(lines);
            // The expected findings are copied so that the shared case tables stay unchanged.
            std::vector<Finding> expected = c.expected;
            for (auto& finding : expected) {
                if (finding.Line != 0)
                    finding.Line += kFirstLine - 1;
            }
            // Only Told::Full is run here, with the first line numbered kFirstLine.
            EXPECT_EQ(CheckLines(lines, c.readToEnd, testing::Told::Full, kFirstLine), expected);
        }
    }
}

// The sound file with its Global text cut at column 72 wherever it falls, strings and numbers
// running on into the next G line.
TEST(StructureChecksGlobal, TextRunsOnAcrossGLines)
{
    // The three G texts are joined and cut into 72-column pieces, so the cuts fall inside strings
    // and numbers.
    const std::string text = kG1 + kG2 + kG3;
    auto lines = SoundFile();
    lines.erase(lines.begin() + 1, lines.begin() + 4);
    int number = 0;
    for (std::size_t at = 0; at < text.size(); at += 72) {
        ++number;
        lines.insert(lines.begin() + number, Card(text.substr(at, 72), 'G', number));
    }
    // Three pieces keep the Terminate line's G count of 3 right.
    ASSERT_EQ(number, 3);
    EXPECT_EQ(CheckLines(lines), std::vector<Finding>{});

    // A string cut by blanks that pad a G line is read with the blanks: it then runs on.
    lines = SoundFile();
    // The first G line ends in "4HRE" and the next begins "CV,". The string takes padding blanks
    // into its four characters, and what follows it is no delimiter, giving NoDelimiter for
    // parameter 12 with its count 4.
    lines[1] = Card(Replaced(kG1, "4HRECV,1.0,2,", "4HRE"), 'G', 1);
    // kG2 is cut at 60 columns and its rest put on a new G line, so each line stays within 72
    // columns.
    lines[2] = Card("CV,1.0,2," + kG2.substr(0, 60), 'G', 2);
    lines.insert(lines.begin() + 3, Card(kG2.substr(60), 'G', 3));
    lines[4] = Card(kG3, 'G', 4);
    // There are now four G lines, so the Terminate count is 4.
    lines.back() = Card("S0000001G0000004D0000006P0000005", 'T', 1);
    const auto found = CheckLines(lines);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Code, FindingCode::GlobalHollerith);
    EXPECT_EQ(found[0].Detail, FindingDetail::NoDelimiter);
    EXPECT_EQ(found[0].Values, (std::vector<std::string>{"12", "4"}));
}

// Other delimiters, declared by the Global section, are used for the Global parameters and for
// the entity type of the P lines.
TEST(StructureChecksDelimiters, DeclaredDelimitersAreUsed)
{
    // Every ',' and ';' in columns 1-72 of the G and P lines becomes '/' and '!'. The first two
    // Global parameters then declare '/' and '!' as the delimiters.
    auto lines = SoundFile();
    for (std::size_t n = 2; n <= 15; ++n) {
        if (n >= 5 && n <= 10)
            continue;
        std::string& line = lines[n - 1];
        std::replace(line.begin(), line.begin() + 72, ',', '/');
        std::replace(line.begin(), line.begin() + 72, ';', '!');
    }
    ASSERT_EQ(lines[1].substr(0, 8), "1H//1H!/");
    EXPECT_EQ(CheckLines(lines), std::vector<Finding>{});

    lines[10].replace(0, 4, "112/");
    EXPECT_EQ(CheckLines(lines),
              std::vector<Finding>{F(C::ParameterType, 11, 1, {"112", "110", "1"})});
}

TEST(StructureChecksDelimiters, DelimiterOfSeveralCharactersMatchesNone)
{
    // Each case declares a parameter delimiter and how many ParameterType findings the single P
    // line must give. The empty declaration gives the same result as ",".
    struct DelimiterCase
    {
        std::string_view param;
        std::uint64_t typeFindings;
    };
    // The entity type of "116,1.;" is read up to the first delimiter that matches: with ",,"
    // only the record delimiter does, and "116,1." is no integer.
    const DelimiterCase cases[] = {{",", 0}, {"", 0}, {",,", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.param));
        FindingList findings(0);
        StructureChecks checks(findings);
        // The checks are driven here without a scan: the delimiters are set first, then each line
        // is given with its 1-based file line, then Finish is called.
        checks.SetDelimiters(c.param, ";");
        checks.Line(testing::FactsOf(1, Card(Replaced(kD5, "       5", "       1"), 'D', 1)));
        checks.Line(testing::FactsOf(2, Card(kD6, 'D', 2)));
        checks.Line(testing::FactsOf(3, Card(PData("116,1.;", "1"), 'P', 1)));
        checks.Finish(false);
        EXPECT_EQ(findings.Count(FindingCode::ParameterType), c.typeFindings);
    }
}

// Many entries whose P lines come in a shuffled order: by their numbers they all agree, so
// only the broken sequence shows. Then one P line goes missing, one points elsewhere.
TEST(StructureChecksDirectoryAndParameters, ManyEntriesInShuffledOrder)
{
    // 2000 entries with 1, 2 and 3 P lines in turn. The P numbers run on from entry to entry, so
    // the ranges meet without a gap.
    constexpr int kEntries = 2000;
    std::mt19937 random(12345);
    std::vector<std::string> directory;
    std::vector<std::string> parameters;
    int pNumber = 1;
    for (int e = 0; e < kEntries; ++e) {
        const int count = 1 + e % 3;
        // Entry e's first D line is number 2e + 1, the number each of its P lines points back to.
        const std::string number = std::to_string(2 * e + 1);
        directory.push_back(
            Card(Fields({"110", std::to_string(pNumber), "0", "1", "0", "0", "0", "0", "00000000"}),
                 'D', 2 * e + 1));
        directory.push_back(
            Card(Fields({"110", "0", "0", std::to_string(count), "0", "", "", "", "0"}), 'D',
                 2 * e + 2));
        for (int k = 0; k < count; ++k) {
            const std::string data = k == 0           ? "110,1.,2.,3.,"
                                     : k == count - 1 ? "4.,5.,6.;"
                                                      : "7.,";
            parameters.push_back(Card(PData(data, number), 'P', pNumber++));
        }
    }
    // Shuffling moves only the P lines' positions; each keeps its number and back pointer.
    std::shuffle(parameters.begin(), parameters.end(), random);

    const auto build = [&](const std::vector<std::string>& pLines) {
        std::vector<std::string> lines = {Card("shuffled", 'S', 1), Card(kG1, 'G', 1),
                                          Card(kG2, 'G', 2), Card(kG3, 'G', 3)};
        lines.insert(lines.end(), directory.begin(), directory.end());
        lines.insert(lines.end(), pLines.begin(), pLines.end());
        // Counts are right-aligned in seven columns and the blanks turned to zeros: 2000 entries
        // give 4000 D lines, written "D0004000".
        std::string t = "S0000001G0000003D" + Right(std::to_string(directory.size()), 7) + "P" +
                        Right(std::to_string(pLines.size()), 7);
        std::replace(t.begin(), t.end(), ' ', '0');
        lines.push_back(Card(t, 'T', 1));
        return lines;
    };
    // Sequence findings are dropped, since the shuffle breaks the P numbering.
    const auto codesOf = [](const std::vector<Finding>& found) {
        std::vector<FindingCode> codes;
        for (const auto& finding : found) {
            if (finding.Code != FindingCode::SequenceNumber)
                codes.push_back(finding.Code);
        }
        return codes;
    };
    EXPECT_EQ(codesOf(CheckLines(build(parameters))), std::vector<FindingCode>{});

    // P line 100 lost: only its entry is named, at its first D line.
    auto lost = parameters;
    // The P number is columns 74 on of the card.
    const auto numberOf = [](const std::string& card) { return std::stoi(card.substr(73)); };
    const auto line100 = std::find_if(lost.begin(), lost.end(),
                                      [&](const std::string& c) { return numberOf(c) == 100; });
    ASSERT_NE(line100, lost.end());
    // Columns 66-72 hold the back pointer: the number of the owning entry's first D line.
    const int owner = std::stoi(line100->substr(65, 7));
    lost.erase(line100);
    auto found = CheckLines(build(lost));
    std::vector<Finding> pointer;
    for (const auto& finding : found) {
        if (finding.Code != FindingCode::SequenceNumber &&
            finding.Code != FindingCode::TerminateCount)
            pointer.push_back(finding);
    }
    ASSERT_EQ(pointer.size(), 1u);
    EXPECT_EQ(pointer[0].Code, FindingCode::DirectoryPointer);
    EXPECT_EQ(pointer[0].Detail, FindingDetail::MissingLine);
    EXPECT_EQ(pointer[0].Line, static_cast<std::uint64_t>(4 + owner));
    EXPECT_EQ(pointer[0].Values.at(0), "100");
}

// The Directory/Parameter rules read plainly, line by line with maps, for small files: what the
// checks find must be the same.
struct PlainEntry
{
    // File line of the entry's first D line.
    std::uint64_t line = 0;
    // The first line's sequence number, set only when it reads as unsigned digits with at least
    // one non-blank.
    std::optional<std::int64_t> number;
    // Columns 1-8 of the first D line.
    std::optional<std::int64_t> type;
    // Columns 9-16 as written, for the finding's text.
    std::string pointerField;
    std::optional<std::int64_t> pointer; // readable and at least 1
    // Columns 25-32 of the second D line. The field is empty only when the entry has no second
    // line.
    std::string countField;
    std::uint64_t countLine = 0;       // the entry's second line
    std::optional<std::int64_t> count; // readable and at least 1
};

struct PlainLine
{
    // File line of the P line.
    std::uint64_t line = 0;
    // Columns 66-72, or none when unreadable.
    std::optional<std::int64_t> back;
    // The text before the first ',' or ';' in columns 1-64, or none when unreadable.
    std::optional<std::int64_t> type;
};

// Integer rule used throughout the plain reading. Blanks are trimmed from both ends, an all-blank
// field is 0, one leading sign is allowed, and the rest must be digits: "  +3    " gives 3, while
// "2x" and "3 2" give none.
std::optional<std::int64_t> PlainInteger(std::string_view field)
{
    while (!field.empty() && field.front() == ' ')
        field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ')
        field.remove_suffix(1);
    if (field.empty())
        return 0;
    // A sign alone, such as "+", is no integer.
    std::size_t i = field[0] == '+' || field[0] == '-' ? 1 : 0;
    if (i == field.size())
        return std::nullopt;
    for (std::size_t k = i; k < field.size(); ++k) {
        if (field[k] < '0' || field[k] > '9')
            return std::nullopt;
    }
    return std::stoll(std::string(field));
}

// Reads the file once, collecting entries and P lines. It then derives back-pointer findings for
// each P line in number order, and Directory findings for each entry in file order. The result is
// compared only after FindingsOf sorts it.
std::vector<Finding> PlainDirectoryAndParameterFindings(const std::vector<std::string>& lines,
                                                        bool readToEnd)
{
    std::vector<PlainEntry> entries;
    std::map<std::int64_t, PlainLine> pLines;
    std::uint64_t dLines = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& card = lines[i];
        // Columns 74-80. PlainInteger would read a blank field as 0 and accept a sign, so
        // numberRead rejects both, as the SequenceNumber cases treat them as unreadable.
        const auto number = PlainInteger(card.substr(73));
        const bool numberRead = number &&
                                card.substr(73).find_first_not_of(' ') != std::string::npos &&
                                card.substr(73).find_first_of("+-") == std::string::npos;
        if (card[72] == 'D') {
            // D lines pair up by their count alone: the first, third and later odd-counted lines
            // open an entry, and the next one completes it, whatever their sequence numbers.
            if (dLines++ % 2 == 0) {
                PlainEntry entry;
                entry.line = i + 1;
                if (numberRead)
                    entry.number = number;
                entry.type = PlainInteger(card.substr(0, 8));
                entry.pointerField = card.substr(8, 8);
                const auto pointer = PlainInteger(entry.pointerField);
                if (pointer && *pointer >= 1)
                    entry.pointer = pointer;
                entries.push_back(entry);
            } else {
                entries.back().countField = card.substr(24, 8);
                entries.back().countLine = i + 1;
                const auto count = PlainInteger(entries.back().countField);
                if (count && *count >= 1)
                    entries.back().count = count;
            }
        } else if (card[72] == 'P' && numberRead && !pLines.count(*number)) {
            // Fixed delimiters are used here, as the random files use the default ones.
            std::string field = card.substr(0, 64);
            // With neither ',' nor ';' in columns 1-64, the whole field is read, so "116" padded
            // with blanks gives 116.
            field = field.substr(0, field.find_first_of(",;"));
            // Only the first P line with a given readable number is kept. A repeated or unreadable
            // number takes no part, as RepeatedPNumberTakesNoPart shows.
            pLines[*number] = {i + 1, PlainInteger(card.substr(65, 7)), PlainInteger(field)};
        }
    }
    // The first entry in file order with that number, so when a number is repeated, back pointers
    // name the first.
    const auto named = [&](std::int64_t back) -> const PlainEntry* {
        for (const auto& entry : entries) {
            if (entry.number == back)
                return &entry;
        }
        return nullptr;
    };
    const auto hasRange = [](const PlainEntry& e) { return e.pointer && e.count; };
    // Last P number of the range: pointer 2 and count 3 give 2 + 3 - 1 = 4.
    const auto last = [](const PlainEntry& e) { return *e.pointer + *e.count - 1; };
    // The back pointer of P number n, or none where that line is absent or its back pointer is
    // unreadable.
    const auto backOf = [&](std::int64_t n) -> std::optional<std::int64_t> {
        const auto at = pLines.find(n);
        return at == pLines.end() ? std::nullopt : at->second.back;
    };
    const auto confirmed = [&](const PlainEntry& e) {
        if (!hasRange(e) || !e.number || named(*e.number) != &e)
            return false;
        return pLines.count(*e.pointer) && pLines.count(last(e)) &&
               backOf(*e.pointer) == e.number && backOf(last(e)) == e.number &&
               backOf(*e.pointer - 1) != e.number && backOf(last(e) + 1) != e.number;
    };
    // The back-pointer finding of a P line, if any: its case and values.
    const auto backFinding =
        [&](const PlainLine& p,
            std::int64_t n) -> std::optional<std::pair<FindingDetail, std::vector<std::string>>> {
        // An unreadable back pointer is a finding with no values of its own; the holder lookup
        // below settles its detail.
        if (!p.back)
            return std::make_pair(FindingDetail::None, std::vector<std::string>{});
        const PlainEntry* entry = named(*p.back);
        if (!entry)
            return std::make_pair(FindingDetail::NoEntry,
                                  std::vector<std::string>{std::to_string(*p.back)});
        // OutsideRange is blamed only against a confirmed entry. A back pointer that disagrees
        // with an unconfirmed entry leaves the disagreement to that entry's Directory finding.
        if (confirmed(*entry) && (n < *entry->pointer || n > last(*entry)))
            return std::make_pair(FindingDetail::OutsideRange,
                                  std::vector<std::string>{std::to_string(*p.back),
                                                           std::to_string(*entry->pointer),
                                                           std::to_string(last(*entry))});
        // A back pointer to an unconfirmed entry, or one inside its confirmed entry's range, gives
        // nothing here.
        return std::nullopt;
    };
    // The entry other than `other` whose range holds P number n: of those pointing at or
    // before it, the one pointing last (the last in file order among equal pointers).
    const auto holder = [&](std::int64_t n, const PlainEntry* other) -> const PlainEntry* {
        // For n = 3, with entries pointing at 1 (count 1), 2 (count 3) and 5, the candidates are
        // those at 1 and 2. Scanning from the highest pointer, the entry at 2 ends at 4, which is
        // at least 3, so it holds the line.
        std::vector<const PlainEntry*> before;
        for (const auto& entry : entries) {
            if (entry.pointer && *entry.pointer <= n)
                before.push_back(&entry);
        }
        // stable_sort keeps file order among equal pointers, so the reverse scan meets the last of
        // them first.
        std::stable_sort(
            before.begin(), before.end(),
            [](const PlainEntry* a, const PlainEntry* b) { return *a->pointer < *b->pointer; });
        for (auto at = before.rbegin(); at != before.rend(); ++at) {
            if ((*at)->count && *at != other && n <= last(**at))
                return *at;
        }
        return nullptr;
    };
    // Unreadable entry numbers show as "?".
    const auto numberOf = [](const PlainEntry& e) {
        return e.number ? std::to_string(*e.number) : std::string("?");
    };

    std::vector<Finding> found;
    for (const auto& [n, p] : pLines) {
        auto finding = backFinding(p, n);
        if (!finding)
            continue;
        // The named entry is passed as `other`, so a line is not reported in the range of the
        // entry it already points to. Where another entry holds the line, that entry's number and
        // range are appended and the detail gains InRange.
        if (const PlainEntry* in = holder(n, p.back ? named(*p.back) : nullptr)) {
            finding->second.push_back(numberOf(*in));
            finding->second.push_back(std::to_string(*in->pointer));
            finding->second.push_back(std::to_string(last(*in)));
            // backFinding yields only None, NoEntry or OutsideRange, so the remaining case is the
            // unreadable back pointer, which becomes UnreadableInRange.
            finding->first = finding->first == D::NoEntry        ? D::NoEntryInRange
                             : finding->first == D::OutsideRange ? D::OutsideRangeInRange
                                                                 : D::UnreadableInRange;
        }
        found.push_back(F(C::ParameterBackPointer, p.line, 66, finding->second, finding->first));
    }
    for (const auto& entry : entries) {
        const std::string number = entry.number ? std::to_string(*entry.number) : "?";
        // A pointer that is unreadable or below 1 gives one finding at column 9, and nothing else
        // about the entry is looked at.
        if (!entry.pointer) {
            std::string shown = entry.pointerField;
            shown.erase(0, shown.find_first_not_of(' '));
            shown.erase(shown.find_last_not_of(' ') + 1);
            found.push_back(F(C::DirectoryPointer, entry.line, 9, {shown}));
            continue;
        }
        // The type of the P line at the pointer is compared whenever both are read, even when
        // stopped early.
        if (entry.type && pLines.count(*entry.pointer)) {
            const PlainLine& p = pLines.at(*entry.pointer);
            if (!p.type)
                found.push_back(F(C::ParameterType, p.line, 1,
                                  {"", std::to_string(*entry.type), number}, D::Unreadable));
            else if (*p.type != *entry.type)
                found.push_back(F(C::ParameterType, p.line, 1,
                                  {std::to_string(*p.type), std::to_string(*entry.type), number}));
        }
        if (!entry.count) {
            // With an odd number of D lines, the last entry lacks its second line and its count
            // field stays empty. DirectoryOdd already reports that, so no count finding is added.
            if (!entry.countField.empty() || dLines % 2 == 0) {
                std::string shown = entry.countField;
                shown.erase(0, shown.find_first_not_of(' '));
                if (!shown.empty())
                    shown.erase(shown.find_last_not_of(' ') + 1);
                found.push_back(F(C::DirectoryPointer, entry.countLine, 25, {shown}, D::LineCount));
            }
            continue;
        }
        // When stopped early, ranges are neither tested for missing lines nor compared with back
        // pointers.
        if (!readToEnd)
            continue;
        const std::int64_t first = *entry.pointer;
        std::optional<std::int64_t> missing;
        // The loop stops at the first absent P number; later absent ones in the range are not
        // reported.
        for (std::int64_t n = first; n <= last(entry) && !missing; ++n) {
            if (!pLines.count(n))
                missing = n;
        }
        if (missing) {
            found.push_back(
                F(C::DirectoryPointer, entry.line, 0,
                  {std::to_string(*missing), std::to_string(first), std::to_string(last(entry))},
                  D::MissingLine));
            continue;
        }
        // An entry whose number an earlier one has: only the existence of its range is tested.
        if (entry.number && named(*entry.number) != &entry)
            continue;
        // An entry with an unreadable number has no line pointing at it, so any unblamed P line in
        // its range breaks agreement.
        const bool mine = entry.number.has_value();
        bool agrees = true;
        std::vector<std::int64_t> pointing; // the P numbers pointing back to the entry
        // Every line in the range must point here, and every line pointing here must lie in the
        // range, unless backFinding already reports that line.
        for (const auto& [n, p] : pLines) {
            const bool inRange = n >= first && n <= last(entry);
            const bool pointsHere = mine && p.back == entry.number;
            const bool blamed = backFinding(p, n).has_value();
            if (inRange && !pointsHere && !blamed)
                agrees = false;
            if (!inRange && pointsHere && !blamed)
                agrees = false;
            if (pointsHere)
                pointing.push_back(n);
        }
        if (agrees)
            continue;
        const auto text = [](std::int64_t v) { return std::to_string(v); };
        // With nothing pointing back, only the range is shown.
        if (pointing.empty()) {
            found.push_back(F(C::DirectoryPointer, entry.line, 0, {text(first), text(last(entry))},
                              D::NoBackPointer));
        } else if (pointing.back() - pointing.front() + 1 ==
                   static_cast<std::int64_t>(pointing.size())) {
            // Contiguous pointing lines are those where last - first + 1 equals their count: 2, 3,
            // 4 gives 4 - 2 + 1 = 3.
            found.push_back(F(C::DirectoryPointer, entry.line, 0,
                              {text(pointing.front()), text(pointing.back()),
                               text(static_cast<std::int64_t>(pointing.size())), text(first),
                               text(*entry.count)},
                              D::BackPointers));
        } else {
            // Pointing lines with gaps are shown by their count, first and last, then the range.
            found.push_back(
                F(C::DirectoryPointer, entry.line, 0,
                  {text(static_cast<std::int64_t>(pointing.size())), text(pointing.front()),
                   text(pointing.back()), text(first), text(last(entry))},
                  D::Scattered));
        }
    }
    return found;
}

// A small file of up to 6 entries and 12 P lines, with numbers, pointers, counts and back
// pointers that are often wrong, unreadable or repeated, and P lines sometimes shuffled.
std::vector<std::string> RandomFile(std::mt19937& random)
{
    // A value in [0, n).
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<std::string> lines = {Card("random", 'S', 1), Card(kG1, 'G', 1), Card(kG2, 'G', 2),
                                      Card(kG3, 'G', 3)};
    // 1 to 6 entries.
    const int entries = 1 + pick(6);
    for (int e = 0; e < entries; ++e) {
        // One entry in eight takes the first-D-line number of some entry, perhaps its own; the
        // rest take 2e + 1.
        const int number = pick(8) == 0 ? 2 * pick(entries) + 1 : 2 * e + 1;
        const std::string type = pick(2) ? "110" : "116";
        // One pointer in ten is 0 or unreadable; the rest lie in 1-10, often past the P lines.
        const std::string pointer =
            pick(10) == 0 ? (pick(2) ? "0" : "x") : std::to_string(1 + pick(10));
        // One count in ten is 0; the rest are 1-3.
        const std::string count = pick(10) == 0 ? "0" : std::to_string(1 + pick(3));
        std::string first =
            Card(Fields({type, pointer, "0", "1", "0", "0", "0", "0", "00000000"}), 'D', number);
        // One first D line in fifteen gets an unreadable sequence number.
        if (pick(15) == 0)
            first = WithSequence(first, "   x   ");
        lines.push_back(first);
        // Only the last entry can lose its second D line, one time in six, leaving an odd number
        // of D lines.
        if (e + 1 < entries || pick(6) != 0)
            lines.push_back(
                Card(Fields({type, "0", "0", count, "0", "", "", "", "0"}), 'D', number + 1));
    }
    // 0 to 12 P lines.
    const int pCount = pick(13);
    std::vector<std::string> pLines;
    for (int n = 1; n <= pCount; ++n) {
        const std::string type = pick(6) == 0 ? "x" : pick(2) ? "110" : "116";
        // One back pointer in eight is unreadable. Of the rest, one in four is any value from 0 to
        // 13, and the others are a first-D-line number.
        const std::string back =
            pick(8) == 0 ? "?" : std::to_string(pick(4) == 0 ? pick(14) : 2 * pick(entries) + 1);
        // One P line in ten repeats a number from 1 to pCount.
        const int number = pick(10) == 0 ? 1 + pick(pCount) : n;
        std::string card = Card(PData(type + ",1.;", back), 'P', number);
        if (pick(20) == 0)
            card = WithSequence(card, "  x    ");
        pLines.push_back(card);
    }
    // One file in three has its P lines shuffled. No Terminate line is written; findings about it
    // are removed by FindingsOf.
    if (pick(3) == 0)
        std::shuffle(pLines.begin(), pLines.end(), random);
    lines.insert(lines.end(), pLines.begin(), pLines.end());
    return lines;
}

// The findings of `codes` among all, in one order.
std::vector<Finding> FindingsOf(std::vector<Finding> found,
                                std::initializer_list<FindingCode> codes)
{
    // Drops every finding whose code is not listed.
    std::erase_if(found, [&](const Finding& f) {
        return std::find(codes.begin(), codes.end(), f.Code) == codes.end();
    });
    // Sorting by line, code and values puts both lists in one order, since the checks and the
    // plain reading report in different orders.
    std::sort(found.begin(), found.end(), [](const Finding& a, const Finding& b) {
        return std::tie(a.Line, a.Code, a.Values) < std::tie(b.Line, b.Code, b.Values);
    });
    return found;
}

// The file for the failure message, one line per card.
std::string Text(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

TEST(StructureChecksDirectoryAndParameters, AgreeWithAPlainReadingOfTheRulesOnRandomFiles)
{
    // A fixed seed, so a failing round reproduces.
    std::mt19937 random(2024);
    for (int round = 0; round < 3000; ++round) {
        const std::vector<std::string> lines = RandomFile(random);
        // About one run in four is stopped early.
        const bool readToEnd = random() % 4 != 0;
        const std::initializer_list<FindingCode> codes = {
            C::DirectoryPointer, C::ParameterBackPointer, C::ParameterType};
        // Only the three Directory/Parameter codes are compared; the plain reading produces no
        // others.
        ASSERT_EQ(FindingsOf(CheckLines(lines, readToEnd), codes),
                  FindingsOf(PlainDirectoryAndParameterFindings(lines, readToEnd), codes))
            << "round " << round << "\n"
            << Text(lines);
    }
}

// Directory Entries read after P lines (the sections out of order): the entries and P lines
// agree or not as they do in file order. The entity type of a P line is compared with an entry
// read after it only where that line was kept apart (see the header), so parameter-type is left
// aside here.
TEST(StructureChecksDirectoryAndParameters, AgreeWithAPlainReadingWhenEntriesComeLate)
{
    std::mt19937 random(77);
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> lines = RandomFile(random);
        // The last D lines, or some of them, go after one of the P lines.
        std::size_t firstP = 0;
        // Index of the first P line.
        while (firstP < lines.size() && lines[firstP][72] != 'P')
            ++firstP;
        // Index 4 is the first place a D line can stand after the S line and three G lines. A file
        // with no D line before its P lines, or with no P line, is skipped.
        if (firstP == lines.size() || firstP <= 4)
            continue;
        // 1 to firstP - 4 lines just before the first P line are moved: the file's last D lines.
        const std::size_t moved = 1 + pick(firstP - 4);
        std::vector<std::string> late(lines.begin() + static_cast<std::ptrdiff_t>(firstP - moved),
                                      lines.begin() + static_cast<std::ptrdiff_t>(firstP));
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(firstP - moved),
                    lines.begin() + static_cast<std::ptrdiff_t>(firstP));
        // After the erase, the first P line is at firstP - moved. `after` runs from one past it to
        // the end, so the moved D lines follow at least one P line. With firstP 10 and moved 2,
        // `after` lies between 9 and the line count.
        const std::size_t after = firstP - moved + 1 + pick(lines.size() - (firstP - moved));
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after), late.begin(), late.end());
        // As in the test above, about one run in four is stopped early.
        const bool readToEnd = random() % 4 != 0;
        const std::initializer_list<FindingCode> codes = {C::DirectoryPointer,
                                                          C::ParameterBackPointer};
        ASSERT_EQ(FindingsOf(CheckLines(lines, readToEnd), codes),
                  FindingsOf(PlainDirectoryAndParameterFindings(lines, readToEnd), codes))
            << "round " << round << "\n"
            << Text(lines);
    }
}

// A file of `entries` entries (lines, arcs and splines of 1 to 3 P lines), every pointer right;
// with `shuffled`, its Directory Entries listed in a random order (their numbers and pointers
// then no longer rise); every `faultEvery`-th P line (0: none) with a back pointer that names
// no entry.
std::vector<std::string> LargeFile(int entries, bool shuffled, int faultEvery)
{
    // Each entry's two D lines are kept as a pair, so a shuffle moves whole entries.
    std::vector<std::pair<std::string, std::string>> directory;
    std::vector<std::string> parameters;
    int pNumber = 1;
    for (int e = 0; e < entries; ++e) {
        const int count = 1 + e % 3;
        // The type follows the count: 110 for one P line, 100 for two, 126 for three.
        const std::string type = count == 1 ? "110" : count == 2 ? "100" : "126";
        directory.emplace_back(
            Card(Fields({type, std::to_string(pNumber), "0", "1", "0", "0", "0", "0", "00000000"}),
                 'D', 2 * e + 1),
            Card(Fields({type, "0", "0", std::to_string(count), "0", "", "", "", "0"}), 'D',
                 2 * e + 2));
        for (int k = 0; k < count; ++k) {
            // A faulty P line gets back pointer 0, which names no entry, since entry numbers start
            // at 1.
            const bool fault = faultEvery > 0 && pNumber % faultEvery == 0;
            parameters.push_back(Card(PData(k == 0 ? type + ",1.,2.,3.;" : "4.,5.;",
                                            fault ? "0" : std::to_string(2 * e + 1)),
                                      'P', pNumber));
            ++pNumber;
        }
    }
    // A fixed seed, so every run builds the same order.
    if (shuffled)
        std::shuffle(directory.begin(), directory.end(), std::mt19937(5));
    std::vector<std::string> lines = {Card("large", 'S', 1), Card(kG1, 'G', 1), Card(kG2, 'G', 2),
                                      Card(kG3, 'G', 3)};
    for (const auto& [first, second] : directory) {
        lines.push_back(first);
        lines.push_back(second);
    }
    lines.insert(lines.end(), parameters.begin(), parameters.end());
    // The D count is twice the number of entries.
    std::string t = "S0000001G0000003D" + Right(std::to_string(2 * entries), 7) + "P" +
                    Right(std::to_string(parameters.size()), 7);
    std::replace(t.begin(), t.end(), ' ', '0');
    lines.push_back(Card(t, 'T', 1));
    return lines;
}

// What the Directory/Parameter checks keep, their tables at the end included, is at most 32
// bytes per entry and a bounded rest, whether the entries come in order or not. Past 65,536
// entries the table grows in whole 2 MB pages, which the rest then takes in; the findings are
// the same there.
TEST(StructureChecksDirectoryAndParameters, KeepAtMost32BytesPerEntry)
{
    // Bytes allowed beyond 32 per entry: 131,072.
    constexpr std::size_t kBoundedRest = 128 * 1024;
    // One 2 MB page: 2,097,152 bytes.
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    struct Layout
    {
        const char* name;
        bool shuffled;
        int faultEvery;
        std::vector<FindingCode> codes; // of the findings the file has
        // With the default 50,000 entries, the bound is 32 × 50,000 + 131,072 = 1,731,072 bytes.
        int entries = 50'000;
        std::size_t rest = kBoundedRest;
    };
    // The 70,000-entry layouts pass 65,536 entries and are allowed one more 2 MB page: 32 × 70,000
    // + 131,072 + 2,097,152 = 4,468,224 bytes.
    const Layout layouts[] = {
        {"sound", false, 0, {}},
        {"entries shuffled", true, 0, {C::SequenceNumber}},
        {"a back pointer in 1000 wrong", false, 1000, {C::ParameterBackPointer}},
        {"entries shuffled, in 2 MB pages",
         true,
         0,
         {C::SequenceNumber},
         70'000,
         kBoundedRest + kHugePage},
        {"a back pointer in 1000 wrong, in 2 MB pages",
         false,
         1000,
         {C::ParameterBackPointer},
         70'000,
         kBoundedRest + kHugePage},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const auto lines = LargeFile(layout.entries, layout.shuffled, layout.faultEvery);
        FindingList findings(0);
        StructureChecks checks(findings);
        testing::FeedLines(checks, lines, true);
        // KeptBytes counts what the checks hold after the last line, their end tables included.
        EXPECT_LE(checks.KeptBytes(), 32 * std::size_t(layout.entries) + layout.rest);
        if (layout.faultEvery > 0) {
            // Each wrong back pointer found, the last entries' included.
            const auto pLines = std::count_if(lines.begin(), lines.end(), [](const auto& line) {
                return line.size() > 72 && line[72] == 'P';
            });
            EXPECT_EQ(findings.Count(C::ParameterBackPointer),
                      static_cast<std::uint64_t>(pLines / layout.faultEvery));
        }
        // The distinct codes found, sorted, must be exactly those the layout lists.
        std::vector<FindingCode> codes;
        for (const auto& finding : findings.All())
            codes.push_back(finding.Code);
        std::sort(codes.begin(), codes.end());
        codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
        EXPECT_EQ(codes, layout.codes);
    }
}

TEST(StructureChecks, FindingsOfALongRunAreCountedBeyondThoseKept)
{
    // 1000 P lines whose back pointers name no entry: 1000 counted, the first 100 kept.
    FindingList findings;
    StructureChecks checks(findings);
    std::vector<std::string> lines = {Card("many", 'S', 1), Card(kG1, 'G', 1), Card(kG2, 'G', 2),
                                      Card(kG3, 'G', 3),    Card(kD1, 'D', 1), Card(kD2, 'D', 2)};
    for (int n = 1; n <= 1000; ++n)
        lines.push_back(Card(PData(n == 1 ? "110,0.;" : "0.,", n == 1 ? "1" : "99"), 'P', n));
    lines.push_back(Card("S0000001G0000003D0000002P0001000", 'T', 1));
    testing::FeedLines(checks, lines, true);
    EXPECT_EQ(findings.Count(FindingCode::ParameterBackPointer), 999u);
    const auto kept = findings.Kept(FindingCode::ParameterBackPointer);
    ASSERT_EQ(kept.size(), 100u);
    EXPECT_EQ(kept.front().Line, 8u);
    EXPECT_EQ(kept.back().Line, 107u);
    // Entry 1 agrees with the file: its one P line points back to it and no other line does.
    EXPECT_EQ(findings.Count(FindingCode::DirectoryPointer), 0u);
}

} // namespace
} // namespace engine
