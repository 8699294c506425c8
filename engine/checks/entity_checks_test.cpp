/*
 * Drives EntityChecks the way a scan would: small files are built from Entity descriptions, fed
 * line by line through Line and then Finish, and the findings are compared with what each case
 * expects. FileOf lays out only the D and P sections, column for column and with no S or G lines,
 * so entry k's D lines are 2k + 1 and 2k + 2 and the Global values come from SetGlobal directly.
 * The parameterized cases compare code, detail, line and column in report order. Separate tests
 * pin down a column-65 fault, the figures parameter-count reports, and that the fast paths and the
 * character-at-a-time reading find the same on corpus files with faults written in.
 */
#include "engine/checks/entity_checks.h"
#include "engine/testing/checks_test_support.h"
#include "engine/testing/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace engine {
namespace {

using C = FindingCode;
using D = FindingDetail;

// One entity of a small file: its D fields and its parameter data (split into lines of 64
// columns, each line cut where `|` stands, or at 64).
struct Entity
{
    int Type;
    std::string Data;
    int Form = 0;
    std::string Status = "00000000";
    // Keyed by D field number; a field left out is written as 0. Fields 3-8 fill the first D line
    // from column 17, and 12 and 13 fill the second from column 9, eight columns each.
    std::map<int, std::string> Fields = {}; // D fields 3-8, 12, 13 as written
};

// Right-justifies in `width` columns; longer text comes back whole, because the padding count is
// clamped at zero rather than wrapping around.
std::string Right(const std::string& text, std::size_t width)
{
    return std::string(width - std::min(width, text.size()), ' ') + text;
}

std::string Sequenced(std::string data, char letter, std::size_t number)
{
    // Pads or cuts to 72 columns so that the section letter lands in column 73 and the number,
    // right-justified, in columns 74-80.
    data.resize(72, ' ');
    return data + letter + Right(std::to_string(number), 7);
}

std::vector<std::string> DataLines(const std::string& data)
{
    std::vector<std::string> lines;
    std::string rest = data;
    while (!rest.empty()) {
        // With no `|`, find gives npos and 64 becomes the cut; a `|` beyond column 64 is not
        // consumed here and ends a later piece instead. DataInColumn65 uses this: the first 1 of
        // its 110 ends the first line at column 64, and 10 starts the next.
        std::size_t cut = std::min<std::size_t>(rest.find('|'), 64);
        lines.push_back(rest.substr(0, cut));
        // The `|` is dropped only when the cut was made at it.
        rest.erase(0, cut < rest.size() && rest[cut] == '|' ? cut + 1 : cut);
    }
    return lines;
}

// The D and P lines of the entities (entry k has D lines 2k + 1 and 2k + 2), and the line of
// each entity's first P line.
std::vector<std::string> FileOf(const std::vector<Entity>& entities,
                                std::vector<std::size_t>& pLines)
{
    std::vector<std::vector<std::string>> data;
    for (const auto& entity : entities)
        data.push_back(DataLines(entity.Data));
    std::vector<std::string> lines;
    // The first P line of each entity, counted from 1 and advanced by how many P lines its data
    // takes.
    std::size_t pointer = 1;
    for (std::size_t k = 0; k < entities.size(); ++k) {
        const Entity& e = entities[k];
        auto field = [&](int n) {
            const auto found = e.Fields.find(n);
            return Right(found == e.Fields.end() ? "0" : found->second, 8);
        };
        const std::string type = Right(std::to_string(e.Type), 8);
        // First D line: type, data pointer, fields 3-8 and the status, 72 columns in all.
        lines.push_back(Sequenced(type + Right(std::to_string(pointer), 8) + field(3) + field(4) +
                                      field(5) + field(6) + field(7) + field(8) + e.Status,
                                  'D', 2 * k + 1));
        // Second D line: type, fields 12 and 13, the P line count and the form, padded out to 72.
        lines.push_back(Sequenced(type + field(12) + field(13) +
                                      Right(std::to_string(data[k].size()), 8) +
                                      Right(std::to_string(e.Form), 8),
                                  'D', 2 * k + 2));
        pointer += data[k].size();
    }
    std::size_t number = 1;
    for (std::size_t k = 0; k < entities.size(); ++k) {
        // Lines are numbered from 1, so the first P line of entity k is number size() + 1.
        pLines.push_back(lines.size() + 1);
        for (std::string line : data[k]) {
            // Pieces are at most 64 characters, so column 65 stays blank and the back pointer 2k +
            // 1 fills columns 66-72.
            if (line.size() < 65)
                line.resize(65, ' ');
            lines.push_back(Sequenced(line + Right(std::to_string(2 * k + 1), 7), 'P', number++));
        }
    }
    // Terminate line: no S or G lines, then the D and P line counts.
    lines.push_back(Sequenced("S0000000G0000000D" + Right(std::to_string(2 * entities.size()), 7) +
                                  "P" + Right(std::to_string(number - 1), 7),
                              'T', 1));
    return lines;
}

// Where a finding is expected: the entity's 1st D line ('D'), its 2nd ('d'), or its first P
// line plus `offset` ('P').
struct Expected
{
    C Code;
    D Detail;
    char Where;
    std::size_t Entity;
    std::uint32_t Column;
    // Counts P lines past the entity's first. The cases expect column 0 where a finding covers the
    // entity's data as a whole, such as parameter-count or parameter-unterminated.
    std::size_t Offset = 0;
};

struct EntityCase
{
    const char* Name;
    std::vector<Entity> Entities;
    std::vector<Expected> Findings;
};

// Lets gtest name a failing case instead of dumping its bytes.
void PrintTo(const EntityCase& c, std::ostream* out)
{
    *out << c.Name;
}

class EntityChecksTest : public ::testing::TestWithParam<EntityCase>
{
};

TEST_P(EntityChecksTest, FindsTheFaultsInsideEntities)
{
    const EntityCase& c = GetParam();
    std::vector<std::size_t> pLines;
    const auto lines = FileOf(c.Entities, pLines);
    FindingList findings(0);
    EntityChecks checks(findings);
    // No G lines exist, so the delimiters and a line weight gradation count of 2 are set here;
    // ColourAndLineWeightOutOfRange relies on a weight of 3 being above that bound.
    checks.SetGlobal(",", ";", 2);
    for (std::size_t i = 0; i < lines.size(); ++i)
        checks.Line(testing::FactsOf(i + 1, lines[i]));
    // true: the whole file was read, so unreferenced dependent entries are reported as well.
    checks.Finish(true);

    // Compared as ordered vectors, so the findings must also come in the expected order.
    std::vector<std::tuple<std::string, int, std::uint64_t, std::uint32_t>> found, expected;
    for (const Finding& f : findings.All())
        found.emplace_back(CodeName(f.Code), static_cast<int>(f.Detail), f.Line, f.Column);
    for (const Expected& e : c.Findings) {
        // Uses the same numbering FileOf used: entity k's D lines are 2k + 1 and 2k + 2.
        const std::uint64_t line = e.Where == 'D'   ? 2 * e.Entity + 1
                                   : e.Where == 'd' ? 2 * e.Entity + 2
                                                    : pLines[e.Entity] + e.Offset;
        expected.emplace_back(CodeName(e.Code), static_cast<int>(e.Detail), line, e.Column);
    }
    EXPECT_EQ(found, expected);
}

// A line from the origin to (1,1,1) without its record delimiter, so cases can append pointer
// groups before the `;`.
const std::string kLine = "110,0.,0.,0.,1.,1.,1.";
const Entity kBlock{150, "150,1.,1.,1.;"};
// Status 00010000 puts 01 in the subordinate switch (columns 67-68), so another entity must
// reference it or subordinate-switch is reported.
const Entity kDependentLine{110, kLine + ";", 0, "00010000"};
// A planar B-spline curve of degree 1 with two control points; its normal is added by the
// cases.
const std::string kSpline = "126,1,1,1,0,1,0,0.,0.,1.,1.,1.,1.,0.,0.,0.,1.,0.,0.,0.,1.";

INSTANTIATE_TEST_SUITE_P(
    Cases, EntityChecksTest,
    ::testing::Values(
        EntityCase{"SoundLine", {{110, kLine + ";"}}, {}},
        EntityCase{"NumbersOfEveryForm", {{110, "110,1.E5,-.5,1D-3,+7,0,1.;"}}, {}},
        EntityCase{"CommentAfterTheRecordDelimiter", {{110, kLine + "; made by hand, 1.2.3"}}, {}},
        EntityCase{"NoteWhoseStringHoldsDelimiters",
                   {{212, "212,1,3,1.,1.,1,0.,0.,0,0,0.,0.,0.,3H,;a;"}},
                   {}},
        EntityCase{"FontCodePointingToAFontDefinition",
                   {{310, "310,1;"}, {212, "212,1,1,1.,1.,-1,0.,0.,0,0,0.,0.,0.,1Ha;"}},
                   {}},
        EntityCase{"FontCodePointingToALine",
                   {{110, kLine + ";"}, {212, "212,1,1,1.,1.,-1,0.,0.,0,0,0.,0.,0.,1Ha;"}},
                   {{C::ParameterPointer, D::WrongType, 'P', 1, 15}}},
        EntityCase{"PointerGroupsPresent", {{110, kLine + ",1,1,1,1;"}}, {}},
        EntityCase{"PointerGroupsEmpty", {{110, kLine + ",,;"}}, {}},
        EntityCase{"PointerGroupsNamingNoEntry",
                   {{110, kLine + ",1,7;"}},
                   {{C::ParameterSurplus, D::None, 'P', 0, 23}}},
        EntityCase{"SurplusParameters",
                   {{110, kLine + ",0,0,5.;"}},
                   {{C::ParameterSurplus, D::None, 'P', 0, 23}}},
        EntityCase{
            "BooleanTreeWithNegativeOperands", {kBlock, kBlock, {180, "180,3,-1,-3,1;"}}, {}},
        EntityCase{"ZeroPointerWhereNoneMeansNone", {kBlock, {184, "184,1,1,0;"}}, {}},
        EntityCase{"ZeroPointerWhereAnEntryIsNeeded",
                   {kDependentLine, {102, "102,2,1,0;"}},
                   {{C::ParameterPointer, D::ZeroPointer, 'P', 1, 9}}},
        EntityCase{"PointerToAnEvenNumber",
                   {kDependentLine, {102, "102,2,1,2;"}},
                   {{C::ParameterPointer, D::None, 'P', 1, 9}}},
        EntityCase{"PointerPastTheLastEntry",
                   {kDependentLine, {102, "102,2,1,99;"}},
                   {{C::ParameterPointer, D::None, 'P', 1, 9}}},
        EntityCase{"NegativePointerWithoutMeaning",
                   {kDependentLine, {102, "102,2,1,-1;"}},
                   {{C::ParameterPointer, D::NegativePointer, 'P', 1, 9}}},
        EntityCase{"RealWhereAPointerIsNeeded",
                   {kDependentLine, {102, "102,2,1,1.;"}},
                   {{C::ParameterKind, D::NotInteger, 'P', 1, 9}}},
        EntityCase{"TrimmedSurfaceNamingALine",
                   {{110, kLine + ";"}, {144, "144,1,1,0,0;"}},
                   {{C::ParameterPointer, D::WrongType, 'P', 1, 5}}},
        EntityCase{"ParameterLeftOut",
                   {{110, "110,0.,0.,0.,1.,1.;"}},
                   {{C::ParameterCount, D::None, 'P', 0, 0}}},
        EntityCase{"SyntaxFaultSkipsTheLayoutChecks",
                   {{110, "110,1.2.3,0.;"}},
                   {{C::ParameterSyntax, D::None, 'P', 0, 5}}},
        EntityCase{"RecordDelimiterRemoved",
                   {{110, kLine}, {110, kLine + ";"}},
                   {{C::ParameterUnterminated, D::None, 'P', 0, 0}}},
        EntityCase{"DataInColumn65", {{110, std::string(63, ' ') + "110|,0.,0.,0.,1.,1.,1.;"}}, {}},
        EntityCase{"MatrixFieldNamingALine",
                   {{110, kLine + ";"}, {110, kLine + ";", 0, "00000000", {{7, "1"}}}},
                   {{C::DirectoryField, D::WrongType, 'D', 1, 49}}},
        EntityCase{"MatrixFieldNamingAMatrix",
                   {{124, "124,1.,0.,0.,0.,0.,1.,0.,0.,0.,0.,1.,0.;"},
                    {110, kLine + ";", 0, "00000000", {{7, "1"}}}},
                   {}},
        EntityCase{"LineFontFieldNamingNoEntry",
                   {{110, kLine + ";", 0, "00000000", {{4, "-9"}}}},
                   {{C::DirectoryField, D::None, 'D', 0, 25}}},
        EntityCase{"ColourAndLineWeightOutOfRange",
                   {{110, kLine + ";", 0, "00000000", {{12, "3"}, {13, "9"}, {3, "1"}}}},
                   {{C::DirectoryValue, D::None, 'D', 0, 17},
                    {C::DirectoryValue, D::None, 'd', 0, 9},
                    {C::DirectoryValue, D::None, 'd', 0, 17}}},
        EntityCase{
            "FormTheTypeLacks", {{110, kLine + ";", 7}}, {{C::FormNumber, D::None, 'd', 0, 33}}},
        EntityCase{"PlanarSplineWithItsNormal", {{126, kSpline + ",0.,0.,1.;"}}, {}},
        EntityCase{"PlanarSplineWithoutItsNormal",
                   {{126, kSpline + ";"}},
                   {{C::SplineNormal, D::None, 'P', 0, 0}}},
        EntityCase{"PlanarSplineWithAZeroNormal",
                   {{126, kSpline + ",0.,0.,0.;"}},
                   {{C::SplineNormal, D::ZeroNormal, 'P', 0, 0}}},
        EntityCase{"SplineWithPartOfItsNormal",
                   {{126, kSpline + ",0.;"}},
                   {{C::ParameterCount, D::None, 'P', 0, 0}}},
        EntityCase{"SplineKnotsAndWeights",
                   {{126, "126,1,1,0,0,1,0,0.,1.,0.5,1.,1.,0.,0.,0.,0.,1.,0.,0.,0.,1.;"}},
                   {{C::SplineValues, D::KnotDecreasing, 'P', 0, 23},
                    {C::SplineValues, D::WeightNotPositive, 'P', 0, 33}}},
        EntityCase{"SplineOfDegreeZero",
                   {{126, "126,0,0,0,0,1,0,0.,1.,1.,0.,0.,0.,0.,1.;"}},
                   {{C::SplineValues, D::None, 'P', 0, 7}}},
        EntityCase{"DependentEntityNamedByNone",
                   {{110, kLine + ";", 0, "00010000"}},
                   {{C::SubordinateSwitch, D::None, 'D', 0, 67}}},
        EntityCase{"DependentMatrixNamedByAnEarlierEntry",
                   {{110, kLine + ";", 0, "00000000", {{7, "3"}}},
                    {124, "124,1.,0.,0.,0.,0.,1.,0.,0.,0.,0.,1.,0.;", 0, "00010000"}},
                   {}},
        EntityCase{"DependentCurveOfACompositeCurve",
                   {{110, kLine + ";", 0, "00010000"}, {102, "102,1,1;"}},
                   {}},
        EntityCase{"IndependentCurveOfACompositeCurve",
                   {{110, kLine + ";"}, {102, "102,1,1;"}},
                   {{C::SubordinateSwitch, D::Independent, 'D', 0, 67}}}),
    [](const auto& test) { return std::string(test.param.Name); });

// Column 65 of a P line must be blank. A `9` written at index 64 is reported at that line and
// column, here with SetGlobal never called.
TEST(EntityChecksColumnTest, DataInColumn65IsFoundAtItsLine)
{
    std::vector<std::size_t> pLines;
    auto lines = FileOf({{110, kLine + ";"}}, pLines);
    lines[pLines[0] - 1][64] = '9';
    FindingList findings(0);
    EntityChecks checks(findings);
    for (std::size_t i = 0; i < lines.size(); ++i)
        checks.Line(testing::FactsOf(i + 1, lines[i]));
    checks.Finish(true);
    ASSERT_EQ(findings.Count(C::ParameterColumn), 1u);
    EXPECT_EQ(findings.Kept(C::ParameterColumn).front().Line, pLines[0]);
    EXPECT_EQ(findings.Kept(C::ParameterColumn).front().Column, 65u);
}

// parameter-count names the items an entity lacks, a count beyond a million steps of the layout
// cut short where those steps end.
TEST(EntityChecksCountTest, ItemsLackedCountedAsTheLayoutSteps)
{
    // Read counts the parameters after the type, and Needed counts what the layout asks for. The
    // first 106 row has b = 3, so i, i, r and 2*3 reals make 9, of which 3 are read. For 141 with
    // a = 2 and neither group's b read, each group counts as p!, i and its count, giving 4 + 2*3 =
    // 10. The later rows' counts pass the step bound, so Needed stops where the stepping did.
    const struct
    {
        Entity Short;
        std::string Read, Needed;
    } cases[] = {
        {{106, "106,1,3,0.;", 1}, "3", "9"},
        {{106, "106,1,3,0.,1.,2.;", 1}, "5", "9"},
        {{141, "141,1,1,3,2;"}, "4", "10"},
        {{102, "102,5000000;"}, "1", "500001"},
        {{106, "106,1,2000000000,0.,1.,2.;", 1}, "5", "500005"},
        {{141, "141,1,1,3,900000,5,1,2;"}, "7", "555562"},
        {{212, "212,800000,1;"}, "2", "923079"},
        {{508, "508,300000,1,3,1,0,2000000;"}, "6", "666672"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Short.Data);
        std::vector<std::size_t> pLines;
        const auto lines = FileOf({c.Short}, pLines);
        FindingList findings(0);
        EntityChecks checks(findings);
        for (std::size_t i = 0; i < lines.size(); ++i)
            checks.Line(testing::FactsOf(i + 1, lines[i]));
        checks.Finish(true);
        const auto kept = findings.Kept(C::ParameterCount);
        ASSERT_EQ(kept.size(), 1u);
        // The values are entry number 1, the type, then Read and Needed.
        EXPECT_EQ(kept.front().Values,
                  (std::vector<std::string>{"1", std::to_string(c.Short.Type), c.Read, c.Needed}));
    }
}

// Faults written into a P line's parameters in place (the line keeps its 80 columns), each at
// the first place on the line that fits it: what they set off (syntax, kind, pointer, count,
// surplus, knot and weight findings) must read alike both ways.
struct Injection
{
    const char* Name;
    bool (*Fits)(const std::string& line, std::size_t at);
    char With;
};

bool IsDigitAt(const std::string& line, std::size_t at)
{
    return line[at] >= '0' && line[at] <= '9';
}

bool StartsNumber(const std::string& line, std::size_t at)
{
    return IsDigitAt(line, at) && (at == 0 || line[at - 1] == ',');
}

bool EndsNumber(const std::string& line, std::size_t at)
{
    // at + 1 stays inside the line, because only columns below 64 of 80-column lines are tried.
    return IsDigitAt(line, at) && (line[at + 1] == ',' || line[at + 1] == ';');
}

// Each kind names where it fits and the byte written there. For example, Zero puts 0 at a number's
// first digit, RecordDelimiterRemoved turns a `;` into `,`, and DelimiterBlank blanks a `,`.
const Injection kInjections[] = {
    {"SecondPoint", [](const std::string& l, std::size_t at) { return l[at] == '.'; }, '.'},
    {"LetterO", [](const std::string& l, std::size_t at) { return l[at] == '0'; }, 'O'},
    {"ExponentWithoutDigits", EndsNumber, 'E'},
    {"DelimiterBlank", [](const std::string& l, std::size_t at) { return l[at] == ','; }, ' '},
    {"DelimiterAdded", IsDigitAt, ','},
    {"TwoNumbersJoined", [](const std::string& l, std::size_t at) { return l[at] == ','; }, '.'},
    {"RecordDelimiterRemoved", [](const std::string& l, std::size_t at) { return l[at] == ';'; },
     ','},
    {"Negative", StartsNumber, '-'},
    {"Zero", StartsNumber, '0'},
    {"LastDigitZero", EndsNumber, '0'},
    {"BlankInside", EndsNumber, ' '},
    {"Hollerith", EndsNumber, 'H'},
};

// Every finding of the entity checks on a file's lines, with the fast paths or without.
std::vector<Finding> EntityFindings(const std::vector<std::string>& lines, bool fast)
{
    // The delimiters as the Global section's first parameters name them ("1H," or defaulted).
    std::string global;
    // The Global text is the first 72 columns of every G line, joined.
    for (const auto& line : lines)
        if (line.size() > 72 && line[72] == 'G')
            global += line.substr(0, 72);
    std::string param = ",", record = ";";
    // For a delimiter written as 1Hx, x is taken and 1Hx plus the byte after it are dropped;
    // otherwise the first parameter is taken as defaulted and only its delimiter byte is dropped.
    if (global.size() >= 3 && global.compare(0, 2, "1H") == 0) {
        param = global.substr(2, 1);
        global.erase(0, 4);
    } else if (!global.empty()) {
        global.erase(0, 1);
    }
    // The record delimiter is read the same way; if it is left out, it stays `;`.
    if (global.size() >= 3 && global.compare(0, 2, "1H") == 0)
        record = global.substr(2, 1);
    FindingList findings(0);
    EntityChecks checks(findings);
    checks.UseFastPaths(fast);
    // Gradations 0 leaves line weights not bounded above.
    checks.SetGlobal(param, record, 0);
    for (std::size_t i = 0; i < lines.size(); ++i)
        checks.Line(testing::FactsOf(i + 1, lines[i]));
    checks.Finish(true);
    return findings.All();
}

TEST(EntityChecksFastPathsTest, CorpusAndInjectedFaultsFindTheSameBothWays)
{
    const auto files = testing::CorpusFiles();
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        const auto sound = testing::SplitLines(bytes);
        // The sound file, then every P line of a stride faulted, the kinds taking turns.
        for (std::size_t stride = 0; stride <= 2; ++stride) {
            auto lines = sound;
            std::size_t made = 0;
            // Stride 0 leaves the file sound; stride 1 faults P lines whose index is a multiple of
            // 3, and stride 2 those whose index is a multiple of 5, skipping lines shorter than
            // 80.
            for (std::size_t n = 0; n < lines.size() && stride > 0; ++n) {
                std::string& line = lines[n];
                if (line.size() < 80 || line[72] != 'P' || n % (2 * stride + 1) != 0)
                    continue;
                // The kind follows the count of faults made, so if a kind fits nowhere on a line,
                // the next chosen line tries the same kind.
                const Injection& injection = kInjections[made % std::size(kInjections)];
                // The start moves with n so that faults spread over the columns, and it stays
                // within the 64 data columns.
                for (std::size_t at = (n / 3) % 16; at < 64; ++at) {
                    if (injection.Fits(line, at)) {
                        line[at] = injection.With;
                        ++made;
                        break;
                    }
                }
            }
            SCOPED_TRACE(path.filename().string() + ", faults " + std::to_string(made));
            const auto fast = EntityFindings(lines, true);
            const auto slow = EntityFindings(lines, false);
            // Whole findings are compared in order, not just how many there are.
            ASSERT_EQ(fast.size(), slow.size());
            for (std::size_t i = 0; i < fast.size(); ++i)
                ASSERT_EQ(fast[i], slow[i]) << "finding " << i;
        }
    }
}

} // namespace
} // namespace engine
