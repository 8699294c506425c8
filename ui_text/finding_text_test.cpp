#include "ui_text/finding_text.h"
#include "ui_text/texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace ui_text {
namespace {

using engine::Finding;
using engine::FindingCode;
using engine::FindingDetail;

struct MessageCase
{
    Finding finding;
    std::string neutral;
    std::string french;
};

TEST(FormatFinding, FillsTheTextOfTheCodeAndCaseInBothLanguages)
{
    const MessageCase cases[] = {
        {{FindingCode::TerminateCount, 14, 17, {"12", "D", "14"}},
         "T line counts 12 D lines; the file has 14",
         "La ligne T compte 12 lignes D ; le fichier en a 14"},
        {{FindingCode::TerminateCount, 14, 9, {"G000x003", "G", "3"}, FindingDetail::Unreadable},
         "T line's count of G lines unreadable; the file has 3",
         "Compte des lignes G illisible sur la ligne T ; le fichier en a 3"},
        {{FindingCode::SequenceNumber, 3, 74, {"   x   ", "2"}, FindingDetail::Unreadable},
         "Unreadable sequence number where 2 is expected",
         "Numéro de séquence illisible au lieu de 2"},
        {{FindingCode::SectionOrder, 6, 73, {"G", "D"}},
         "G line after a D line: sections out of order",
         "Ligne G après une ligne D : sections dans le désordre"},
        {{FindingCode::DirectoryPointer, 7, 0, {"3", "2", "4"}, FindingDetail::MissingLine},
         "P line 3 of the entry's range 2 to 4 does not exist",
         "La ligne P 3 de la plage 2 à 4 de l'entrée n'existe pas"},
        {{FindingCode::GlobalValue, 3, 1, {"15", "INCH", "2"}, FindingDetail::NotUnitName},
         "Global parameter 15 \"INCH\" is not the name of unit 2",
         "Paramètre global 15 \"INCH\" : pas le nom de l'unité 2"},
        {{FindingCode::StartMissing, 1, 73, {}, FindingDetail::Compressed},
         "Compressed form (C in column 73), which is not read",
         "Forme compressée (C en colonne 73), qui n'est pas lue"},
        {{FindingCode::DirectoryPointer,
          7,
          0,
          {"2", "4", "3", "2", "2"},
          FindingDetail::BackPointers},
         "P lines 2 to 4 point back to this entry: pointer 2, count 3 would match them (the entry "
         "has 2, 2)",
         "Les lignes P 2 à 4 renvoient à cette entrée : pointeur 2, nombre 3 leur "
         "correspondraient (l'entrée a 2, 2)"},
        {{FindingCode::ParameterBackPointer,
          13,
          66,
          {"35", "53", "56", "12", "37", "40"},
          FindingDetail::OutsideRangeInRange},
         "Back pointer 35 names an entry of P lines 53 to 56; this line is in the range of entry "
         "12 (P lines 37 to 40)",
         "Le pointeur de retour 35 désigne une entrée de lignes P 53 à 56 ; la ligne est dans la "
         "plage de l'entrée 12 (P 37 à 40)"},
        {{FindingCode::GlobalParameterCount, 4, 0, {"4", "26", "27HTHE TWENTY-SEVENT..."}},
         "The Global section holds more than 26 parameters: the surplus begins at line 4, column "
         "26 (\"27HTHE TWENTY-SEVENT...\")",
         "La section globale contient plus de 26 paramètres : le surplus commence ligne 4, "
         "colonne 26 (\"27HTHE TWENTY-SEVENT...\")"},
        {{FindingCode::ControlCharacter, 1, 53, {"53", "AE"}},
         "Control or non-ASCII character, byte 0xAE in column 53",
         "Caractère de contrôle ou non ASCII, octet 0xAE en colonne 53"},
        {{FindingCode::NoSectionLetter, 9, 0, {}, FindingDetail::EmptyAfterTerminate},
         "Empty line after the Terminate line: left out of the copy",
         "Ligne vide après la ligne de fin (T) : omise de la copie"},
        {{FindingCode::TerminateMissing, 0, 0, {}},
         "No Terminate (T) line",
         "Aucune ligne de fin (T)"},
        {{FindingCode::ParameterSyntax, 80, 5, {"57", "126", "12", "1.2.3"}},
         "Entity 57 (Rational B-Spline Curve, type 126): parameter 12 \"1.2.3\" is neither a "
         "number, a string nor empty",
         "Entité 57 (Rational B-Spline Curve, type 126) : le paramètre 12 \"1.2.3\" n'est ni "
         "un nombre, ni une chaîne, ni vide"},
        {{FindingCode::DirectoryField,
          9,
          49,
          {"5", "110", "7", "1", "110", "124"},
          FindingDetail::WrongType},
         "Entity 5 (Line, type 110): D field 7 points to entry 1, of type 110, where 124 is "
         "needed",
         "Entité 5 (Line, type 110) : le champ D 7 pointe vers l'entrée 1, de type 110, là où il "
         "faut 124"},
        {{FindingCode::FormNumber, 4, 33, {"3", "9999", "2"}},
         "Entity 3 (type 9999): form 2 is not a form of this type",
         "Entité 3 (type 9999) : la forme 2 n'existe pas pour ce type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.neutral);
        EXPECT_EQ(FormatFinding(c.finding, Language::Neutral), c.neutral);
        EXPECT_EQ(FormatFinding(c.finding, Language::French), c.french);
    }
}

TEST(FormatFindingLine, PutsTheLineBeforeTheMessage)
{
    const Finding counted{FindingCode::TerminateCount, 14, 17, {"12", "D", "14"}};
    EXPECT_EQ(FormatFindingLine(counted, Language::Neutral),
              "Line 14: T line counts 12 D lines; the file has 14");
    EXPECT_EQ(FormatFindingLine(counted, Language::French),
              "Ligne 14 : La ligne T compte 12 lignes D ; le fichier en a 14");

    const Finding wholeFile{FindingCode::TerminateMissing, 0, 0, {}};
    EXPECT_EQ(FormatFindingLine(wholeFile, Language::Neutral), "No Terminate (T) line");
}

TEST(FillPlaceholders, ReplacesOnlyPositionsOneToNine)
{
    const std::vector<std::string> values = {"a", "%2", "c"};
    EXPECT_EQ(FillPlaceholders("%1-%2-%3", values), "a-%2-c"); // a value is not read again
    EXPECT_EQ(FillPlaceholders("%3%1", values), "ca");
    EXPECT_EQ(FillPlaceholders("%4 and %9 have no value", values), "%4 and %9 have no value");
    EXPECT_EQ(FillPlaceholders("100% %0 %x %", values), "100% %0 %x %");
    EXPECT_EQ(FillPlaceholders("", values), "");
}

TEST(FillPlaceholders, MarksAreReplacedOnceFromLeftToRight)
{
    const struct
    {
        const char* Name;
        std::string_view Text;
        std::initializer_list<std::string_view> Values;
        std::string Expected;
    } cases[] = {
        {"two marks", "%1: %2 found", {"a.igs", "3"}, "a.igs: 3 found"},
        {"marks out of order", "%2 before %1", {"one", "two"}, "two before one"},
        {"a mark twice", "%1 and %1", {"x"}, "x and x"},
        {"a value holding a mark stays", "%1 %2", {"%2", "b"}, "%2 b"},
        {"a mark without a value stays", "%1 %3", {"a"}, "a %3"},
        {"a percent sign that is no mark", "100% of %1", {"it"}, "100% of it"},
        {"%0 is no mark", "%0%1", {"a"}, "%0a"},
        {"a percent sign at the end", "%1%", {"a"}, "a%"},
        {"an empty value", "[%1]", {""}, "[]"},
        {"no marks", "text", {"a"}, "text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FillPlaceholders(c.Text, c.Values), c.Expected);
    }
}

// Every case the engine reports, with the number of values it carries.
struct CaseValues
{
    FindingCode code;
    FindingDetail detail;
    std::size_t values;
};

std::vector<CaseValues> EveryCase()
{
    using C = FindingCode;
    using D = FindingDetail;
    return {
        {C::LfLineEnds, D::None, 0},
        {C::NoLineEnds, D::None, 0},
        {C::NoSectionLetter, D::None, 0},
        {C::LineTooLong, D::None, 1},
        {C::EntityTypeUnknown, D::None, 1},
        {C::GlobalParameterCount, D::None, 3},
        {C::ScanStopped, D::None, 0},
        {C::CommaDecimal, D::None, 0},
        {C::StartMissing, D::None, 0},
        {C::StartMissing, D::Compressed, 0},
        {C::SectionOrder, D::None, 2},
        {C::AfterTerminate, D::None, 1},
        {C::TerminateMissing, D::None, 0},
        {C::TerminateCount, D::None, 3},
        {C::TerminateCount, D::Unreadable, 3},
        {C::SequenceNumber, D::None, 2},
        {C::SequenceNumber, D::Unreadable, 2},
        {C::DirectoryOdd, D::None, 1},
        {C::DirectoryType, D::None, 2},
        {C::DirectoryPointer, D::None, 1},
        {C::DirectoryPointer, D::LineCount, 1},
        {C::DirectoryPointer, D::MissingLine, 3},
        {C::DirectoryPointer, D::BackPointers, 5},
        {C::DirectoryPointer, D::NoBackPointer, 2},
        {C::DirectoryPointer, D::Scattered, 5},
        {C::ParameterBackPointer, D::None, 0},
        {C::ParameterBackPointer, D::NoEntry, 1},
        {C::ParameterBackPointer, D::OutsideRange, 3},
        {C::ParameterBackPointer, D::UnreadableInRange, 3},
        {C::ParameterBackPointer, D::NoEntryInRange, 4},
        {C::ParameterBackPointer, D::OutsideRangeInRange, 6},
        {C::NoSectionLetter, D::EmptyAfterTerminate, 0},
        {C::NoSectionLetter, D::EndOfFileMark, 0},
        {C::NoSectionLetter, D::ShortRecord, 3},
        {C::ParameterType, D::None, 3},
        {C::ParameterType, D::Unreadable, 3},
        {C::GlobalHollerith, D::None, 2},
        {C::GlobalHollerith, D::NoDelimiter, 2},
        {C::GlobalValue, D::None, 2},
        {C::GlobalValue, D::NotReal, 2},
        {C::GlobalValue, D::NotAboveZero, 2},
        {C::GlobalValue, D::NotOneToEleven, 2},
        {C::GlobalValue, D::NotUnitName, 3},
        {C::GlobalValue, D::NotDate, 2},
        {C::GlobalValue, D::NotZeroToSeven, 2},
        {C::GlobalValue, D::NotHollerith, 2},
        {C::StatusNumber, D::None, 1},
        {C::ShortLine, D::None, 1},
        {C::ControlCharacter, D::None, 2},
        {C::ParameterSyntax, D::None, 4},
        {C::ParameterSyntax, D::StringPastEnd, 4},
        {C::ParameterSyntax, D::NoDelimiterAfter, 4},
        {C::ParameterUnterminated, D::None, 3},
        {C::ParameterColumn, D::None, 3},
        {C::ParameterCount, D::None, 4},
        {C::ParameterSurplus, D::None, 4},
        {C::ParameterKind, D::None, 4},
        {C::ParameterKind, D::NotInteger, 4},
        {C::ParameterKind, D::NotString, 4},
        {C::ParameterKind, D::NotLogical, 4},
        {C::ParameterPointer, D::None, 4},
        {C::ParameterPointer, D::WrongType, 6},
        {C::ParameterPointer, D::ZeroPointer, 3},
        {C::ParameterPointer, D::NegativePointer, 4},
        {C::DirectoryField, D::None, 4},
        {C::DirectoryField, D::WrongType, 6},
        {C::DirectoryValue, D::None, 5},
        {C::FormNumber, D::None, 3},
        {C::SplineValues, D::None, 3},
        {C::SplineValues, D::KnotDecreasing, 5},
        {C::SplineValues, D::WeightNotPositive, 4},
        {C::SplineNormal, D::None, 2},
        {C::SplineNormal, D::ZeroNormal, 2},
        {C::SubordinateSwitch, D::None, 2},
        {C::SubordinateSwitch, D::Independent, 3},
    };
}

// The placeholders a text holds ("%1" gives 1).
std::set<int> PlaceholdersOf(std::string_view text)
{
    std::set<int> found;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9')
            found.insert(text[i + 1] - '0');
    }
    return found;
}

TEST(FindingTextNumber, EveryCaseHasItsOwnTextInBothLanguages)
{
    std::set<std::int32_t> numbers;
    std::set<FindingCode> codes;
    for (const auto& c : EveryCase()) {
        const std::int32_t number = FindingTextNumber(c.code, c.detail);
        SCOPED_TRACE(testing::Message() << engine::CodeName(c.code) << " case "
                                        << static_cast<int>(c.detail) << " text " << number);
        EXPECT_TRUE(numbers.insert(number).second) << "two cases share a text";
        codes.insert(c.code);

        const auto neutral = LoadText(number, Language::Neutral);
        const auto french = LoadText(number, Language::French);
        ASSERT_TRUE(neutral.has_value());
        ASSERT_TRUE(french.has_value());
        // The same values in both languages, none beyond those the finding carries.
        const auto placeholders = PlaceholdersOf(*neutral);
        EXPECT_EQ(PlaceholdersOf(*french), placeholders);
        if (!placeholders.empty()) {
            EXPECT_LE(static_cast<std::size_t>(*placeholders.rbegin()), c.values);
        }
    }
    EXPECT_EQ(codes.size(), engine::kFindingCodeCount);
    for (std::size_t i = 0; i < engine::kFindingCodeCount; ++i) {
        const auto code = static_cast<FindingCode>(i);
        EXPECT_EQ(FindingTextNumber(code, FindingDetail::None), 3000 + static_cast<int>(i));
    }
}

TEST(FindingTextNumber, CaseThatTheCodeLacksGivesItsUsualText)
{
    EXPECT_EQ(FindingTextNumber(FindingCode::ShortLine, FindingDetail::NotDate), 3021);
    EXPECT_EQ(FindingTextNumber(FindingCode::SequenceNumber, FindingDetail::Compressed), 3012);
}

TEST(FindingTexts, TitleAndNodeTexts)
{
    EXPECT_EQ(LoadText(kFindingsTitleText, Language::Neutral), "Findings");
    EXPECT_EQ(LoadText(kFindingsTitleText, Language::French), "Constats");
    EXPECT_EQ(LoadText(kCountedNodeText, Language::Neutral), "%1 (%2)");
    EXPECT_EQ(LoadText(kCountedNodeText, Language::French), "%1 (%2)");
    EXPECT_EQ(LoadText(kFindingCodeNodeText, Language::Neutral), "%1 (%2): %3");
    EXPECT_EQ(LoadText(kFindingCodeNodeText, Language::French), "%1 (%2) : %3");
}

// Every repair the engine makes has its message, with no more values than it carries.
TEST(RepairTextNumber, EveryRepairHasItsTextInBothLanguages)
{
    using C = FindingCode;
    using D = FindingDetail;
    const CaseValues repairs[] = {
        {C::NoSectionLetter, D::ShortRecord, 3}, {C::SectionOrder, D::None, 0},
        {C::TerminateMissing, D::None, 1},       {C::TerminateCount, D::None, 3},
        {C::SequenceNumber, D::None, 2},         {C::SequenceNumber, D::MovedLines, 2},
        {C::DirectoryType, D::None, 2},          {C::DirectoryPointer, D::None, 4},
        {C::DirectoryPointer, D::LineCount, 4},  {C::ParameterBackPointer, D::None, 4},
        {C::ParameterType, D::None, 2},          {C::GlobalHollerith, D::None, 3},
        {C::ControlCharacter, D::None, 1},
    };
    std::set<std::int32_t> numbers;
    for (const auto& r : repairs) {
        const std::int32_t number = RepairTextNumber(r.code, r.detail);
        SCOPED_TRACE(testing::Message() << engine::CodeName(r.code) << " text " << number);
        EXPECT_TRUE(numbers.insert(number).second);
        const auto neutral = LoadText(number, Language::Neutral);
        const auto french = LoadText(number, Language::French);
        ASSERT_TRUE(neutral && french);
        EXPECT_EQ(PlaceholdersOf(*french), PlaceholdersOf(*neutral));
        if (const auto marks = PlaceholdersOf(*neutral); !marks.empty()) {
            EXPECT_LE(static_cast<std::size_t>(*marks.rbegin()), r.values);
        }
    }
    EXPECT_EQ(
        FormatRepair({C::DirectoryPointer, 9, 9, {"13", "12", "12", "13"}}, Language::Neutral),
        "P pointer 13 → 12, from the back pointers of P lines 12 to 13");
    EXPECT_EQ(LoadText(kRepairsTitleText, Language::French), "Réparations");
}

} // namespace
} // namespace ui_text
