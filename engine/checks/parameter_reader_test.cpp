/*
 * Checks the parameter reader in two ways. First, the parameters, fault and fault place it reports
 * are checked against expected values. Second, its two read paths, numbers taken whole and a
 * character at a time, must produce the same output. The sinks write each parameter they are
 * handed as text, so one vector or string comparison covers kind, text and position at once. Table
 * cases feed one line per entry, numbered from 1, between Start and End. The agreement tests read
 * each entity with UseFastPath off and then on, under several delimiter pairs, and then over the P
 * lines of every corpus file.
 */
#include "engine/checks/parameter_reader.h"
#include "engine/testing/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace engine {
namespace {

struct Collect : ParameterSink
{
    std::vector<std::string> Seen; // kind letter and text: "i:12", "r:1.E5", "s:3Ha,;", "e:"
    std::vector<double> Reals;
    void Take(const Parameter& p) override
    {
        // The letters follow ParameterKind's order from Empty to String, so the enum's value
        // indexes them directly.
        static constexpr char kLetters[] = {'e', 'i', 'r', 's'};
        Seen.push_back(std::string(1, kLetters[static_cast<int>(p.Kind)]) + ":" +
                       std::string(p.Text));
        // Real() is asked of every parameter, including empty and string ones, so Reals lines up
        // index for index with Seen.
        Reals.push_back(p.Real());
    }
};

struct ReaderCase
{
    const char* Name;
    std::vector<std::string> Lines; // columns 1-64 of each P line, numbered from 1
    std::vector<std::string> Parameters;
    // When this stays None, the fault's line, column and index are not compared, so those fields
    // need no values.
    ReadFault Fault = ReadFault::None;
    std::uint64_t Line = 0;
    std::uint32_t Column = 0;
    std::uint32_t Index = 0;
};

void PrintTo(const ReaderCase& c, std::ostream* out)
{
    *out << c.Name;
}

class ParameterReaderTest : public ::testing::TestWithParam<ReaderCase>
{
};

TEST_P(ParameterReaderTest, ReadsParametersAndFindsTheFirstFault)
{
    const ReaderCase& c = GetParam();
    ParameterReader reader;
    Collect sink;
    reader.Start(&sink);
    for (std::size_t i = 0; i < c.Lines.size(); ++i)
        reader.Feed(c.Lines[i], i + 1);
    EXPECT_EQ(reader.End(), c.Fault);
    EXPECT_EQ(sink.Seen, c.Parameters);
    if (c.Fault != ReadFault::None) {
        EXPECT_EQ(reader.FaultLine(), c.Line);
        EXPECT_EQ(reader.FaultColumn(), c.Column);
        EXPECT_EQ(reader.FaultIndex(), c.Index);
    }
}

using F = ReadFault;

INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterReaderTest,
    ::testing::Values(
        ReaderCase{"Integers", {"110,+7,-12, 3 ;"}, {"i:110", "i:+7", "i:-12", "i:3"}},
        ReaderCase{"RealsOfEveryForm",
                   {"1,1.E5,-.5,1D-3,2.,1.0e-08,3d+2,5E0;"},
                   {"i:1", "r:1.E5", "r:-.5", "r:1D-3", "r:2.", "r:1.0e-08", "r:3d+2", "r:5E0"}},
        ReaderCase{"EmptyParameters", {"1,,  ,2;"}, {"i:1", "e:", "e:", "i:2"}},
        ReaderCase{
            "StringHoldingDelimiters", {"212,3H,;a,4Hab;c;"}, {"i:212", "s:3H,;a", "s:4Hab;c"}},
        ReaderCase{"StringAcrossLines",
                   {"1,70H" + std::string(59, 'x'), std::string(11, 'y') + " ,2;"},
                   {"i:1", "s:70H" + std::string(37, 'x'), "i:2"}},
        ReaderCase{"EmptyString", {"1,0H,2;"}, {"i:1", "s:0H", "i:2"}},
        ReaderCase{"CommentAfterTheRecordDelimiter",
                   {"110,1.,2.;this is a comment, 1.2.3 H"},
                   {"i:110", "r:1.", "r:2."}},
        ReaderCase{"ShortLineIsPaddedWithBlanks", {"1,2", "3;"}, {"i:1"}, F::NotANumber, 1, 3, 2},
        ReaderCase{"ThreePointNumber", {"126,1.2.3,4;"}, {"i:126"}, F::NotANumber, 1, 5, 2},
        ReaderCase{"ExponentWithoutDigits", {"126, 1E ;"}, {"i:126"}, F::NotANumber, 1, 6, 2},
        ReaderCase{"LetterOForZero", {"110,1.O;"}, {"i:110"}, F::NotANumber, 1, 5, 2},
        ReaderCase{"LonePoint", {"110,.;"}, {"i:110"}, F::NotANumber, 1, 5, 2},
        ReaderCase{"LoneSign", {"110,-;"}, {"i:110"}, F::NotANumber, 1, 5, 2},
        ReaderCase{"BlankInsideANumber", {"110,1 2;"}, {"i:110"}, F::NotANumber, 1, 5, 2},
        ReaderCase{"DataWrittenPastColumn64",
                   {std::string(60, ' ') + "1, 30", "  0,4;"},
                   {"i:1"},
                   F::NotANumber,
                   1,
                   64,
                   2},
        ReaderCase{"SignedStringCount", {"1,+2Hab;"}, {"i:1"}, F::NotANumber, 1, 3, 2},
        ReaderCase{"StringPastTheEnd", {"212,99Habc;"}, {"i:212"}, F::StringPastEnd, 1, 7, 2},
        ReaderCase{"NoDelimiterAfterString", {"212,2Habc;"}, {"i:212"}, F::NoDelimiter, 1, 6, 2},
        ReaderCase{"NoRecordDelimiter",
                   {"110,1.,2.,", "3."},
                   {"i:110", "r:1.", "r:2."},
                   F::Unterminated,
                   2,
                   0,
                   4},
        ReaderCase{"OnlyTheFirstFaultCounts", {"110,1..,2..;"}, {"i:110"}, F::NotANumber, 1, 5, 2}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST(ParameterReaderTest, GlobalDelimitersAndValues)
{
    ParameterReader reader;
    // With these delimiters a comma is an ordinary character. So 3H takes "/#," whole, the next
    // '/' ends the string, an empty fifth parameter precedes '#', and "1,5" after it is comment.
    reader.SetDelimiters('/', '#');
    Collect sink;
    reader.Start(&sink);
    reader.Feed("116/1.5/-2.5D1/3H/#,/#1,5", 1);
    EXPECT_EQ(reader.End(), ReadFault::None);
    const std::vector<std::string> expected = {"i:116", "r:1.5", "r:-2.5D1", "s:3H/#,", "e:"};
    EXPECT_EQ(sink.Seen, expected);
    EXPECT_EQ(sink.Reals[1], 1.5);
    // -2.5D1 is -2.5 times 10 to the 1, since D marks an exponent just as E does.
    EXPECT_EQ(sink.Reals[2], -25.0);
}

// Everything a reader hands on and ends with, written out.
struct Record : ParameterSink
{
    std::string Text;
    void Take(const Parameter& p) override
    {
        // Kind is written as its enum value, and Line:Column are included, so the two paths must
        // agree on each parameter's position as well as its text.
        Text += std::to_string(p.Index) + "/" + std::to_string(static_cast<int>(p.Kind)) + "/" +
                std::to_string(p.Line) + ":" + std::to_string(p.Column) + "/" +
                std::string(p.Text) + "|";
    }
};

std::string Ending(ParameterReader& reader)
{
    const ReadFault fault = reader.End();
    // The fault fields and Count are written even after a clean read, so the values left after no
    // fault must match as well.
    return "end " + std::to_string(static_cast<int>(fault)) + " " +
           std::to_string(reader.FaultLine()) + ":" + std::to_string(reader.FaultColumn()) + " #" +
           std::to_string(reader.FaultIndex()) + " " + std::string(reader.FaultText()) + " " +
           std::to_string(reader.FaultCount()) + " n" + std::to_string(reader.Count());
}

// Reads the lines of one entity both ways: the whole numbers and a character at a time.
void ExpectBothWaysAlike(const std::vector<std::string>& lines, char param, char record)
{
    std::string seen[2];
    for (int fast = 0; fast < 2; ++fast) {
        ParameterReader reader;
        reader.SetDelimiters(param, record);
        // fast is 0 for the character-at-a-time read and 1 for numbers taken whole.
        reader.UseFastPath(fast == 1);
        Record sink;
        reader.Start(&sink);
        for (std::size_t i = 0; i < lines.size(); ++i)
            reader.Feed(lines[i], i + 1);
        seen[fast] = sink.Text + Ending(reader);
    }
    EXPECT_EQ(seen[1], seen[0]);
}

TEST(ParameterReaderTest, NumbersTakenWholeReadAsCharacterByCharacter)
{
    // The runs of 38, 39 and 45 sevens put a number's length near and past the 40 kept characters.
    // Other entries split a number across lines, write data past column 64, or leave the data
    // unterminated.
    const std::vector<std::vector<std::string>> entities = {
        {"110,+7,-12, 3 ;"},
        {"1,1.E5,-.5,1D-3,2.,1.0e-08,3d+2,5E0,+.5E-3,-0.,00012;"},
        {"1,,  ,2;  ", "3,4;"},
        {"1,1.5E,2;"},
        {"1,1.5E+,2;"},
        {"1,1.5E+3x,2;"},
        {"1,E5,2;"},
        {"1,.E5,2;"},
        {"1,+,2;"},
        {"1,5-3,2;"},
        {"1,1.2.3,2;"},
        {"1,2Hab,3H,;x;"},
        {"1,12H" + std::string(60, 'a')},
        {"1,2", "3;"},
        {"1,2.5", "E3,4;"},
        {"1,2.5 ", "7;"},
        {"1," + std::string(45, '7') + ",2;"},
        {"1," + std::string(38, '7') + ",2;"},
        {"1," + std::string(39, '7') + ",2;"},
        {"1,2.,3.,", "4.,5."},
        {std::string(60, ' ') + "1, 30", "  0,4;"},
        {"1,2;3,4.,x;"},
        {"1,-.5;", "garbage"},
        {"1,+-1;"},
        {"1,1e5e5;"},
        {"1,1.;"},
    };
    for (const auto& lines : entities) {
        SCOPED_TRACE(lines[0]);
        // The pairs include one character as both delimiters, E (which is also an exponent
        // letter), and a blank, which makes SetDelimiters turn the fast path off.
        ExpectBothWaysAlike(lines, ',', ';');
        ExpectBothWaysAlike(lines, ';', ',');
        ExpectBothWaysAlike(lines, ',', ',');
        ExpectBothWaysAlike(lines, 'E', ';');
        ExpectBothWaysAlike(lines, ' ', ';');
    }
}

TEST(ParameterReaderTest, CorpusReadsTheSameBothWays)
{
    const auto files = testing::CorpusFiles();
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        std::ifstream in(path, std::ios::binary);
        std::vector<std::string> entity;
        std::string back;
        for (std::string line; std::getline(in, line);) {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                line.pop_back();
            // Index 72 is column 73, the section letter; lines shorter than 73 columns or of other
            // sections are skipped.
            if (line.size() < 73 || line[72] != 'P')
                continue;
            // Columns 65-72 serve as an entity's key: when it changes after some lines are
            // collected, those lines are read as one entity.
            const std::string lineBack = line.substr(64, 8);
            if (lineBack != back && !entity.empty()) {
                ExpectBothWaysAlike(entity, ',', ';');
                entity.clear();
            }
            back = lineBack;
            // Only columns 1-64 are fed, the parameter columns Feed expects.
            entity.push_back(line.substr(0, 64));
        }
        // The file's last entity has no following line with a new key to close it.
        if (!entity.empty())
            ExpectBothWaysAlike(entity, ',', ';');
    }
}

} // namespace
} // namespace engine
