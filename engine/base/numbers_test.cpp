/*
 * Checks the number readers against tables of texts and expected values, each row traced by its
 * name or input so a failing row is named. The rows cover blanks and stray characters, exponents
 * past a double's range, texts longer than the kept digits, feeding in pieces, half-even rounding
 * at the width limits, the whole-field grammar and sequence-number padding.
 */
#include "engine/base/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace engine {
namespace {

struct LeadingCase
{
    const char* name;
    std::string text;
    double value;
};

TEST(LeadingNumberTest, ReadsTheNumberAtTheHead)
{
    // Each expected value is the nearest double of its text, so EXPECT_EQ compares exactly; the
    // NUL row is built with length 5 because a literal would stop at its NUL.
    const LeadingCase cases[] = {
        {"plain", "12", 12},
        {"empty", "", 0},
        {"no number", "abc", 0},
        {"leading blanks", " \t\n42", 42},
        {"blanks inside", "1 2\t3\n4", 1234},
        {"blank between sign and digits", "- 5", -5},
        {"blank inside exponent", "1E 2", 100},
        {"point first", ".5", 0.5},
        {"point last", "5.", 5},
        {"lone point", ".", 0},
        {"bare exponent", "1E", 1},
        {"exponent sign only", "1E+", 1},
        {"two signs", "+-5", 0},
        {"second point ends", "1.2.3", 1.2},
        {"D exponent", "2.5D2", 250},
        {"lower-case exponent", "2.5e-1", 0.25},
        {"stops at letter", "0000012abc", 12},
        {"NUL ends the number",
         std::string("12\0"
                     "34",
                     5),
         12},
        {"CR ends the number", "12\r34", 12},
        {"comma ends the number", "314,50", 314},
        {"negative fraction", "-0.4", -0.4},
        {"sequence field", "      7", 7},
        {"too small for a double", "1E-400", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LeadingNumber(c.text), c.value);
    }
}

TEST(LeadingNumberTest, ValueBeyondDoubleRangeIsInfinite)
{
    EXPECT_TRUE(std::isinf(LeadingNumber("1E400")));
    // Four hundred nines are about 10^400, so from_chars reports the value out of range and the
    // positive scale gives infinity.
    EXPECT_TRUE(std::isinf(LeadingNumber(std::string(400, '9'))));
}

TEST(LeadingNumberTest, LongNumbersRoundLikeTheWholeText)
{
    // A million digits: the reader keeps a bounded prefix but rounds as the full text would.
    const std::string manyDigits = "1" + std::string(1'000'000, '0');
    // The reader keeps 800 digits and the rest are zeros, so nothing is sticky, while m_pointShift
    // counts every digit and the scale written is clamped to 100000.
    EXPECT_TRUE(std::isinf(LeadingNumber(manyDigits)));

    // Fifty digits take the from_chars path; the text lies within 10^-40 of the half, far inside
    // the 2^-22 spacing of doubles just below 2^31.
    const std::string nearHalf = "2147483647.4999999999999999999999999999999999999999";
    EXPECT_EQ(LeadingNumber(nearHalf), 2147483647.5); // the nearest double is the half
    // Leading zeros after the point only lower m_pointShift, so the single kept digit 1 has scale
    // -900, below a double's range, and reads 0.
    const std::string tinyTail = "0." + std::string(900, '0') + "1";
    EXPECT_EQ(LeadingNumber(tinyTail), 0.0);

    // 0.1 followed by 1000 zeros and a 1 is just above 0.1, still the double nearest 0.1.
    EXPECT_EQ(LeadingNumber("0.1" + std::string(1000, '0') + "1"), 0.1);
}

TEST(LeadingNumberTest, FeedingInPiecesGivesTheSameValue)
{
    const std::string texts[] = {"  -12.5E+3xyz", "0000042", "1 2 . 5 e - 2",
                                 "9" + std::string(900, '3')};
    for (const auto& text : texts) {
        SCOPED_TRACE(text.substr(0, 20));
        // Piece sizes of 1, 2, 3 and 7 split signs, points, exponents and the long text at
        // different places.
        for (std::size_t piece : {1u, 2u, 3u, 7u}) {
            NumberReader reader;
            for (std::size_t at = 0; at < text.size(); at += piece)
                reader.Feed(std::string_view(text).substr(at, piece));
            EXPECT_EQ(reader.Value(), LeadingNumber(text));
        }
    }
}

TEST(RoundHalfEvenTest, RoundsHalvesToEvenAndRejectsOutOfRange)
{
    struct Case
    {
        double value;
        IntWidth width;
        std::optional<std::int32_t> expected;
    };
    // Rows sit on each side of the width limits: 32767.5 rounds to 32768 and fails, -32768.5
    // rounds to -32768, and infinity and NaN fail the band test.
    const Case cases[] = {
        {2.5, IntWidth::Bits16, 2},
        {3.5, IntWidth::Bits16, 4},
        {-2.5, IntWidth::Bits16, -2},
        {-0.4, IntWidth::Bits16, 0},
        {2.6, IntWidth::Bits16, 3},
        {32767.4, IntWidth::Bits16, 32767},
        {32767.5, IntWidth::Bits16, std::nullopt},
        {-32768.5, IntWidth::Bits16, -32768},
        {-32769, IntWidth::Bits16, std::nullopt},
        {2147483647, IntWidth::Bits32, 2147483647},
        {2147483647.5, IntWidth::Bits32, std::nullopt},
        {-2147483648.0, IntWidth::Bits32, -2147483647 - 1},
        {std::numeric_limits<double>::infinity(), IntWidth::Bits32, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), IntWidth::Bits32, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RoundHalfEven(c.value, c.width), c.expected);
    }
}

TEST(WholeFieldTest, ConvertsOnlyWellFormedFields)
{
    struct Case
    {
        const char* field;
        double real;
        std::int16_t integer;
    };
    // "-2.5" shows the two conversions differing: the real keeps -2.5 while the integer rounds the
    // tie to the even -2.
    const Case cases[] = {
        {"1.0", 1.0, 1},
        {"  25  ", 25, 25},
        {"+3", 3, 3},
        {"-2.5", -2.5, -2},
        {".5", 0.5, 0},
        {"5.", 5, 5},
        {"1.5D1", 15, 15},
        {"1e-3", 0.001, 0},
        {"", 0, 0},
        {"   ", 0, 0},
        {"\t1", 0, 0}, // blanks around a field are spaces
                       // only
        {"- 1", 0, 0}, // nothing between sign and digits
        {"1 2", 0, 0}, // nothing inside the number
        {"1E", 0, 0},  // an exponent needs a digit
        {"1;", 0, 0},  // the record delimiter is not part of a number
        {".", 0, 0},
        {"40000", 40000, 0}, // beyond 16 bits
        {"1E400", 0, 0},     // beyond a double
        {"1E-400", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(WholeFieldReal(c.field), c.real);
        EXPECT_EQ(WholeFieldInteger(c.field), c.integer);
    }
}

TEST(SequenceNumberTest, PadsToSevenDigits)
{
    // Numbers of up to seven digits fill seven columns; longer ones and the lowest int32 keep all
    // their digits after the sign.
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0000000"},         {12, "0000012"},   {9999999, "9999999"},
        {12345678, "12345678"}, {-12, "-0000012"}, {-2147483647 - 1, "-2147483648"},
    };
    for (const auto& [number, text] : cases) {
        std::string out;
        AppendSequenceNumber(out, number);
        EXPECT_EQ(out, text);
    }
}

} // namespace
} // namespace engine
