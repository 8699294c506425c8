/*
 * Checks the Global-section parser against sections built from 26 well-formed parameters. Each
 * test replaces, drops or adds parameters and then checks the fields read, the delimiters left in
 * the analysis state, the fault tallies and the decimal-comma flag. StandardParams gives the
 * parameters as written and Join writes them out as a section. Parse runs the parser and expects
 * success, so any test using it also fails when the parser gives up. Other tests call
 * ParseGlobalSection directly to see its failure reason and surplus position, or call the
 * single-field readers on short texts.
 */
#include "engine/checks/global_section.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

// The 26 parameters of a well-formed section, each as written in the file.
std::vector<std::string> StandardParams()
{
    // Parameters 1 and 2 declare the default delimiters themselves, so any field a test leaves
    // alone reads the same whether the delimiters are declared or left empty. Each Hollerith count
    // matches its string's length; for example, PART.IGS has 8 characters.
    return {"1H,",
            "1H;",
            "4HSEND",
            "8HPART.IGS",
            "3HSYS",
            "3HPRE",
            "32",
            "38",
            "6",
            "308",
            "15",
            "4HRECV",
            "1.0",
            "2",
            "2HMM",
            "1",
            "0.01",
            "15H20240101.120000",
            "0.001",
            "100.0",
            "6HAUTHOR",
            "3HORG",
            "11",
            "0",
            "15H20240102.130000",
            "3HAP1"};
}

// Puts `delimiter` between parameters and `end` after the last one, so n parameters give n-1
// delimiters plus the end: {"1","2"} gives "1,2;". An empty vector gives an empty text.
std::string Join(const std::vector<std::string>& params, const std::string& delimiter = ",",
                 const std::string& end = ";")
{
    std::string text;
    for (std::size_t i = 0; i < params.size(); ++i)
        text += params[i] + (i + 1 < params.size() ? delimiter : end);
    return text;
}

// On failure the test is marked failed with the reason's number, and a default-built info is
// returned so the remaining expectations still run.
GlobalSectionInfo Parse(const std::string& g, AnalysisState& state)
{
    GlobalFailure failure = GlobalFailure::None;
    auto info = ParseGlobalSection(g, state, &failure);
    EXPECT_TRUE(info.has_value()) << static_cast<int>(failure);
    return info.value_or(GlobalSectionInfo{});
}

TEST(ParseGlobalSectionTest, ReadsAllParametersOfAWellFormedSection)
{
    AnalysisState state;
    const auto info = Parse(Join(StandardParams()), state);
    EXPECT_EQ(info.ParamDelimiterChar, ",");
    EXPECT_EQ(info.RecordDelimiterChar, ";");
    EXPECT_EQ(info.SenderProductId, "SEND");
    EXPECT_EQ(info.IgesFileName, "PART.IGS");
    EXPECT_EQ(info.NativeSystemId, "SYS");
    EXPECT_EQ(info.PreprocessorVersion, "PRE");
    EXPECT_EQ(info.IntegerBits, 32);
    EXPECT_EQ(info.SingleMaxPower, 38);
    EXPECT_EQ(info.SingleDigits, 6);
    EXPECT_EQ(info.DoubleMaxPower, 308);
    EXPECT_EQ(info.DoubleDigits, 15);
    EXPECT_EQ(info.ReceiverProductId, "RECV");
    EXPECT_EQ(info.ModelScale, 1.0);
    EXPECT_EQ(info.UnitsFlag, 2);
    EXPECT_EQ(info.UnitsName, "MM");
    EXPECT_EQ(info.LineWeightGradations, 1);
    EXPECT_EQ(info.MaxLineWeight, 0.01);
    EXPECT_EQ(info.CreationDate, "20240101.120000");
    EXPECT_EQ(info.MinResolution, 0.001);
    EXPECT_EQ(info.MaxCoordinate, 100.0);
    EXPECT_EQ(info.AuthorName, "AUTHOR");
    EXPECT_EQ(info.AuthorOrganization, "ORG");
    EXPECT_EQ(info.VersionFlag, 11);
    EXPECT_EQ(info.DraftingStandardFlag, 0);
    EXPECT_EQ(info.ModifiedDate, "20240102.130000");
    EXPECT_EQ(info.ApplicationProtocol, "AP1");
    EXPECT_EQ(info.VersionText, "Version 5.3");
    EXPECT_EQ(info.DraftingStandardText, "None");
    // A well-formed section adds nothing to any fault tally and is not taken for one written with
    // decimal commas.
    EXPECT_EQ(state.ErrorTotal(), 0);
    EXPECT_FALSE(state.CommaDecimals);
}

TEST(ParseGlobalSectionTest, DeclaredAndDefaultDelimiters)
{
    struct Case
    {
        const char* name;
        const char* head; // parameters 1 and 2 with the delimiter behind them
        const char* param;
        const char* record;
    };
    // Each head replaces parameters 1 and 2, and the rest is joined with the delimiters the case
    // expects, so the later fields only read right if the delimiters were taken right. ",,"
    // declares neither and leaves both at the defaults; "1H//1H#/" declares '/' and '#'.
    const Case cases[] = {
        {"both declared", "1H,,1H;,", ",", ";"},
        {"both left empty", ",,", ",", ";"},
        {"parameter delimiter left empty", ",1H;,", ",", ";"},
        {"other characters", "1H//1H#/", "/", "#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto params = StandardParams();
        // Drops parameters 1 and 2, which the case's head supplies.
        params.erase(params.begin(), params.begin() + 2);
        AnalysisState state;
        const auto info = Parse(c.head + Join(params, c.param, c.record), state);
        EXPECT_EQ(state.ParamDelimiter, c.param);
        EXPECT_EQ(state.RecordDelimiter, c.record);
        EXPECT_EQ(info.ParamDelimiterChar, c.param);
        EXPECT_EQ(info.RecordDelimiterChar, c.record);
        EXPECT_EQ(info.SenderProductId, "SEND");
        EXPECT_EQ(info.ApplicationProtocol, "AP1");
        EXPECT_EQ(state.ErrorTotal(), 0);
    }
}

TEST(ParseGlobalSectionTest, HollerithStrings)
{
    struct Case
    {
        const char* name;
        const char* param3;
        const char* param4;
        const char* expected3;
        const char* expected4;
        const char* expected5; // shows whether later parameters shifted
    };
    // A count one too large would take the delimiter behind the string, so the string is cut there
    // and NEXT still reads as parameter 4. A count one too small leaves "E" before the delimiter;
    // that field takes parameter 4's place, reads as empty, and shifts PART.IGS to parameter 5.
    // Text with no count and H leaves parameters 3 to 5 empty.
    const Case cases[] = {
        {"delimiter inside a string", "5HA,B,C", "8HPART.IGS", "A,B,C", "PART.IGS", "SYS"},
        {"count one too large", "6HABCDE", "4HNEXT", "ABCDE", "NEXT", "SYS"},
        {"count one too small", "4HABCDE", "8HPART.IGS", "ABCD", "", "PART.IGS"},
        {"no count and H", "ABC", "8HPART.IGS", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto params = StandardParams();
        params[2] = c.param3;
        params[3] = c.param4;
        AnalysisState state;
        const auto info = Parse(Join(params), state);
        EXPECT_EQ(info.SenderProductId, c.expected3);
        EXPECT_EQ(info.IgesFileName, c.expected4);
        EXPECT_EQ(info.NativeSystemId, c.expected5);
    }
}

TEST(ParseGlobalSectionTest, SectionEndingEarlyAfterAnInteger)
{
    auto params = StandardParams();
    params.resize(24); // ends with the drafting standard flag, then the record delimiter
    params[23] = "3";
    AnalysisState state;
    const auto info = Parse(Join(params), state);
    EXPECT_EQ(info.VersionFlag, 11);
    EXPECT_EQ(info.DraftingStandardFlag, 0); // the field still holds the record delimiter
    EXPECT_EQ(info.DraftingStandardText, "None");
    // Parameters past the section's end keep their empty defaults.
    EXPECT_EQ(info.ModifiedDate, "");
    EXPECT_EQ(state.ErrorTotal(), 0);
}

TEST(ParseGlobalSectionTest, SectionEndingAfterParameter22CountsNoFault)
{
    auto params = StandardParams();
    params.resize(22);
    AnalysisState state;
    const auto info = Parse(Join(params), state);
    EXPECT_EQ(info.AuthorOrganization, "ORG");
    // With parameter 23 absent the version flag stays 0, which VersionTextOf tells as Unknown.
    EXPECT_EQ(info.VersionText, "Unknown");
    EXPECT_EQ(state.ErrorTotal(), 0);
}

TEST(ParseGlobalSectionTest, SurplusParametersAndDecimalCommas)
{
    struct Case
    {
        const char* name;
        std::string g;
        bool commaDecimals;
    };
    // A 27th parameter follows the standard 26. surplusDefaults is the same section with
    // parameters 1 and 2 left empty.
    auto surplus = StandardParams();
    surplus.push_back("5HEXTRA");
    auto surplusDefaults = surplus;
    surplusDefaults.erase(surplusDefaults.begin(), surplusDefaults.begin() + 2);
    auto commaScale = StandardParams();
    // The comma inside 1,0 splits the scale into two fields and shifts every later parameter one
    // place on, so this section also holds 27 parameters.
    commaScale[12] = "1,0";
    const Case cases[] = {
        {"27th parameter, delimiters declared", Join(surplus), true},
        {"27th parameter, delimiters left empty", ",," + Join(surplusDefaults), false},
        {"model space scale written 1,0", Join(commaScale), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisState state;
        Parse(c.g, state);
        // Each case counts one fault, in both the total and the parameter-count slot. Only the
        // case with empty declarations is not taken for decimal commas.
        EXPECT_EQ(state.Tally(ErrorSlot::Total).Found, 1);
        EXPECT_EQ(state.Tally(ErrorSlot::GlobalParameterCount).Found, 1);
        EXPECT_EQ(state.CommaDecimals, c.commaDecimals);
    }
}

// The section's last string holds the parameter delimiter and is followed by the record
// delimiter: it is whole, nothing is left after the 26th parameter, and the section does not pass
// for one written with decimal commas. A string ending elsewhere is still cut at a delimiter.
TEST(ParseGlobalSectionTest, LastStringHoldingADelimiterIsWhole)
{
    struct Case
    {
        const char* name;
        std::size_t parameter; // 1-based
        std::string written;
        std::string read;
        int faults;
        bool commaDecimals;
    };
    // The count 23 is the string's exact length: 15 characters, then the comma and 7 more. A count
    // of 24 runs one past, into the record delimiter, so the string is cut at its comma and
    // ",CLASS 1" is left after the 26th parameter, where it counts as one fault.
    const Case cases[] = {
        {"26th parameter before the record delimiter", 26, "23HMIL-PRF-28000B0,CLASS 1",
         "MIL-PRF-28000B0,CLASS 1", 0, false},
        // A count that runs past the record delimiter: cut, as any string is.
        {"26th parameter, count one too large", 26, "24HMIL-PRF-28000B0,CLASS 1", "MIL-PRF-28000B0",
         1, true},
        {"22nd parameter, section ending there", 22, "7HORG,LTD", "ORG,LTD", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto params = StandardParams();
        // Keeps parameters 1 to `parameter` and puts the case's string last, so the record
        // delimiter follows it directly.
        params.resize(c.parameter);
        params.back() = c.written;
        AnalysisState state;
        const auto info = Parse(Join(params), state);
        EXPECT_EQ(c.parameter == 26 ? info.ApplicationProtocol : info.AuthorOrganization, c.read);
        EXPECT_EQ(state.Tally(ErrorSlot::GlobalParameterCount).Found, c.faults);
        EXPECT_EQ(state.CommaDecimals, c.commaDecimals);
    }
    // The record delimiter itself is read before it is known: a string behind it is cut.
    std::string_view rest = "3HA,B;,4HNEXT;";
    EXPECT_EQ(ReadStringParam(rest, ",", nullptr, ";"), "A,B");
    rest = "3HA,B;,4HNEXT;";
    EXPECT_EQ(ReadStringParam(rest, ","), "A");
}

// Where the text left after the 26th parameter begins, for the finding that names it.
TEST(ParseGlobalSectionTest, TellsWhereTheSurplusBegins)
{
    auto params = StandardParams();
    params.push_back("5HEXTRA");
    const std::string g = Join(params);
    AnalysisState state;
    // The surplus starts at the 27th parameter's count and runs to the section's end, record
    // delimiter included.
    std::size_t surplus = 0;
    ASSERT_TRUE(ParseGlobalSection(g, state, nullptr, &surplus));
    EXPECT_EQ(g.substr(surplus), "5HEXTRA;");

    AnalysisState sound;
    const std::string whole = Join(StandardParams());
    ASSERT_TRUE(ParseGlobalSection(whole, sound, nullptr, &surplus));
    // When nothing follows the 26th parameter, the position is the text's length.
    EXPECT_EQ(surplus, whole.size());
}

TEST(ParseGlobalSectionTest, VersionAndDraftingStandardTexts)
{
    // Values just outside the known ones give Unknown: 0 and 12 for the version flag, 8 and -1 for
    // the drafting flag.
    EXPECT_EQ(VersionTextOf(1), "Version 1.0");
    EXPECT_EQ(VersionTextOf(5), "ASME/ANSI Y14.26M - 1987");
    EXPECT_EQ(VersionTextOf(0), "Unknown");
    EXPECT_EQ(VersionTextOf(12), "Unknown");
    EXPECT_EQ(DraftingStandardTextOf(0), "None");
    EXPECT_EQ(DraftingStandardTextOf(7), "JIS");
    EXPECT_EQ(DraftingStandardTextOf(8), "Unknown");
    EXPECT_EQ(DraftingStandardTextOf(-1), "Unknown");
}

TEST(ParseGlobalSectionTest, FailuresKeepTheDelimitersSetBeforeThem)
{
    struct Case
    {
        const char* name;
        std::string g;
        const char* paramDelimiter; // after the failure
        const char* recordDelimiter;
        GlobalFailure reason;
    };
    // Each of the first four cases breaks a parameter after the delimiters have been read, so both
    // end as ',' and ';'. In longString the 32760-character string sits in parameter 6, behind
    // about 30 characters of earlier parameters, so it runs past position 32767.
    auto hugeCount = StandardParams();
    hugeCount[2] = "1000000HABC";
    auto negativeCount = StandardParams();
    negativeCount[3] = "-1HABC";
    auto farH = StandardParams();
    farH[4] = std::string(40000, '7') + "HABC";
    auto longString = StandardParams();
    longString[5] = "32760H" + std::string(32760, 'x');
    // The last three cases fail while the delimiters are being declared. With 99999H in parameter
    // 2, the parameter delimiter is already ',' but the record delimiter keeps the '#' set below.
    // A bad count in parameter 1 leaves both at '#' and is the only failure reported as
    // DelimiterDeclarationOutOfRange.
    const Case cases[] = {
        {"Hollerith count of a million", Join(hugeCount), ",", ";", GlobalFailure::CountOutOfRange},
        {"negative count", Join(negativeCount), ",", ";", GlobalFailure::CountOutOfRange},
        {"H beyond position 32767", Join(farH), ",", ";", GlobalFailure::LetterBeyondLimit},
        {"string running beyond position 32767", Join(longString), ",", ";",
         GlobalFailure::StringBeyondLimit},
        {"record delimiter count out of range", "1H,,99999H;", ",", "#",
         GlobalFailure::CountOutOfRange},
        {"declaration count out of range", "99999H,", "#", "#",
         GlobalFailure::DelimiterDeclarationOutOfRange},
        {"negative declaration", "-1H,", "#", "#", GlobalFailure::DelimiterDeclarationOutOfRange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisState state;
        // Starting delimiters other than the defaults show which ones the parse overwrote before
        // it failed.
        state.ParamDelimiter = "#";
        state.RecordDelimiter = "#";
        GlobalFailure failure = GlobalFailure::None;
        EXPECT_FALSE(ParseGlobalSection(c.g, state, &failure).has_value());
        EXPECT_EQ(failure, c.reason);
        EXPECT_EQ(state.ParamDelimiter, c.paramDelimiter);
        EXPECT_EQ(state.RecordDelimiter, c.recordDelimiter);
    }
}

TEST(ParseGlobalSectionTest, OddTextsDoNotBreakTheParser)
{
    // Empty, truncated, huge, NUL-holding and delimiter-flooded texts. Whatever the parse gives,
    // both delimiters must be left non-empty.
    const std::string texts[] = {
        "",
        "H",
        "1",
        "1H",
        "1H,",
        ",",
        ";",
        std::string(10'000'000, 'G'),
        std::string("1H\0,1H\0;", 8),
        "1H,,1H;," + std::string(100000, ','),
    };
    for (const auto& g : texts) {
        AnalysisState state;
        (void)ParseGlobalSection(g, state);
        EXPECT_FALSE(state.ParamDelimiter.empty());
        EXPECT_FALSE(state.RecordDelimiter.empty());
    }
}

TEST(ReadStringParamTest, TakesOneStringAndItsDelimiterOffTheFront)
{
    // The delimiter behind each string is taken too. The last string is followed by ';' rather
    // than ',', and still nothing is left.
    std::string_view rest = "3HABC,4HNEXT;";
    EXPECT_EQ(ReadStringParam(rest, ","), "ABC");
    EXPECT_EQ(rest, "4HNEXT;");
    EXPECT_EQ(ReadStringParam(rest, ","), "NEXT");
    EXPECT_EQ(rest, "");
}

TEST(ReadNumberParamTest, UnreadableFieldsGiveZeroAndReadingGoesOn)
{
    // 40000 is beyond int16, so it reads as 0 just like the unreadable x. Each bad field is still
    // removed together with its delimiter.
    std::string_view rest = "12,x,2.5,40000,7";
    EXPECT_EQ(ReadIntegerParam(rest, ","), 12);
    EXPECT_EQ(ReadIntegerParam(rest, ","), 0);
    EXPECT_EQ(ReadRealParam(rest, ","), 2.5);
    EXPECT_EQ(ReadIntegerParam(rest, ","), 0);
    EXPECT_EQ(rest, "7");
    EXPECT_EQ(ReadIntegerParam(rest, ","), 7);
    EXPECT_EQ(rest, "7"); // no delimiter behind: the field stays
}

} // namespace
} // namespace engine
