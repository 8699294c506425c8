/*
 * Tests both language deciders on plain values, with no environment or system call:
 * LanguageOfLocale over table-driven cases named after what each proves, and LanguageOfLangId over
 * a list of ids around the French primary code.
 */
#include "ui_text/language.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace ui_text {

// Lets gtest print a Language as a word in failure messages; it sits in ui_text so
// argument-dependent lookup finds it.
void PrintTo(Language language, std::ostream* out)
{
    *out << (language == Language::French ? "French" : "Neutral");
}

namespace {

struct LocaleCase
{
    std::string name;
    std::string lcAll;
    std::string lcMessages;
    std::string lang;
    Language expected;
};

// Shows a failing parameter by its name alone rather than by its fields.
void PrintTo(const LocaleCase& c, std::ostream* out)
{
    *out << c.name;
}

class LanguageOfLocaleTest : public testing::TestWithParam<LocaleCase>
{
};

// Each case fills the three variables in LC_ALL, LC_MESSAGES, LANG order; cases such as
// LcMessagesGermanOverLangFrench show the first non-empty value decides even when it is not
// French.
TEST_P(LanguageOfLocaleTest, FirstNonEmptyVariableDecides)
{
    const auto& c = GetParam();
    EXPECT_EQ(LanguageOfLocale(c.lcAll, c.lcMessages, c.lang), c.expected);
}

// The last argument names each instance by its case name, so those names must be unique and valid
// test-name characters.
INSTANTIATE_TEST_SUITE_P(
    Environments, LanguageOfLocaleTest,
    testing::Values(
        LocaleCase{"LcAllFrench", "fr_FR.UTF-8", "", "", Language::French},
        LocaleCase{"LcAllFrenchOverEnglish", "fr_FR.UTF-8", "en_US", "en_US", Language::French},
        LocaleCase{"EmptyLcAllThenCanadianLang", "", "", "fr_CA", Language::French},
        LocaleCase{"LcMessagesGermanOverLangFrench", "", "de", "fr", Language::Neutral},
        LocaleCase{"LcMessagesBelgianOverLangEnglish", "", "fr_BE.UTF-8", "en_GB",
                   Language::French},
        LocaleCase{"LcAllCOverFrench", "C", "fr_FR", "fr_FR", Language::Neutral},
        LocaleCase{"LcAllEnglishOverLangFrench", "en_US.UTF-8", "", "fr_FR", Language::Neutral},
        LocaleCase{"LangC", "", "", "C", Language::Neutral},
        LocaleCase{"LangPosix", "", "", "POSIX", Language::Neutral},
        LocaleCase{"LangCUtf8", "", "", "C.UTF-8", Language::Neutral},
        LocaleCase{"AllUnset", "", "", "", Language::Neutral},
        LocaleCase{"BareFr", "", "", "fr", Language::French},
        LocaleCase{"FrWithCodeset", "", "", "fr.UTF-8", Language::French},
        LocaleCase{"FrWithModifier", "", "", "fr_FR@euro", Language::French},
        LocaleCase{"SwissFrench", "", "", "fr_CH.ISO-8859-1", Language::French},
        LocaleCase{"AliasFrench", "", "", "french", Language::French},
        LocaleCase{"NorthFrisian", "", "", "frr_DE.UTF-8", Language::Neutral},
        LocaleCase{"FrisianWest", "", "", "fy_NL", Language::Neutral},
        LocaleCase{"UpperCaseIsNoLanguageCode", "", "", "FR_fr", Language::Neutral},
        LocaleCase{"EnglishInFrance", "", "", "en_FR", Language::Neutral}),
    [](const testing::TestParamInfo<LocaleCase>& param) { return param.param.name; });

// Only the low 10 bits matter: 0x7c0c keeps primary 0x0c and is French, while 0x040b and 0x040d,
// one either side, are not.
TEST(LanguageOfLangId, PrimaryLanguageFrenchWhateverTheCountry)
{
    struct Case
    {
        std::uint16_t langId;
        Language expected;
    };
    const Case cases[] = {
        {0x040c, Language::French},  // France
        {0x0c0c, Language::French},  // Canada
        {0x080c, Language::French},  // Belgium
        {0x100c, Language::French},  // Switzerland
        {0x000c, Language::French},  // French, no country
        {0x0409, Language::Neutral}, // English, United States
        {0x0407, Language::Neutral}, // German
        {0x0000, Language::Neutral}, // neutral
        {0x040d, Language::Neutral}, // Hebrew, one above French
        {0x040b, Language::Neutral}, // Finnish, one below French
        {0x7c0c, Language::French},  // sublanguage bits don't matter
    };
    for (const auto& c : cases) {
        // Prints the failing id in hex so it matches how the cases are written.
        SCOPED_TRACE(testing::Message() << "langId 0x" << std::hex << c.langId);
        EXPECT_EQ(LanguageOfLangId(c.langId), c.expected);
    }
}

} // namespace
} // namespace ui_text
