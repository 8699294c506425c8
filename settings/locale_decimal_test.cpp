/*
 * Checks the locale decimal point in two ways: UserDecimalPoint against combinations of LC_ALL,
 * LC_NUMERIC and LANG, and TableDecimalPoint alone against locale names with and without
 * territory, codeset and modifier.
 */
#include "test_support.h"

#include "settings/locale_decimal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace settings::testing {
namespace {

struct LocaleCase
{
    const char* name;
    // nullopt stands for a variable that is unset, while "" stands for one that is set but empty.
    std::optional<std::string> lcAll;
    std::optional<std::string> lcNumeric;
    std::optional<std::string> lang;
    const char* point;
};

class UserDecimalPointTest : public ::testing::TestWithParam<LocaleCase>
{
};

TEST_P(UserDecimalPointTest, FollowsTheEnvironment)
{
    const LocaleCase& c = GetParam();
    // All three variables are set for every case, so the machine's own environment does not leak
    // into the result.
    ScopedEnv lcAll("LC_ALL", c.lcAll);
    ScopedEnv lcNumeric("LC_NUMERIC", c.lcNumeric);
    ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(UserDecimalPoint(), c.point);
}

// LC_ALL wins over LC_NUMERIC, which wins over LANG, and empty values are skipped. The comma cases
// hold whether or not the locale is installed, because the table answers as the C library would.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserDecimalPointTest,
    ::testing::Values(LocaleCase{"French", std::nullopt, std::nullopt, "fr_FR.UTF-8", ","},
                      LocaleCase{"German", std::nullopt, std::nullopt, "de_DE", ","},
                      LocaleCase{"American", std::nullopt, std::nullopt, "en_US", "."},
                      LocaleCase{"C", std::nullopt, std::nullopt, "C", "."},
                      LocaleCase{"Unset", std::nullopt, std::nullopt, std::nullopt, "."},
                      LocaleCase{"LcAllFirst", "en_US.UTF-8", "fr_FR.UTF-8", "fr_FR.UTF-8", "."},
                      LocaleCase{"LcNumericBeforeLang", std::nullopt, "de_DE.UTF-8", "en_US.UTF-8",
                                 ","},
                      LocaleCase{"EmptyCountsAsUnset", "", "", "fr_FR@euro", ","}),
    CaseName());

TEST(TableDecimalPoint, KnowsTheCommaLocales)
{
    const struct
    {
        const char* locale;
        const char* point;
    } cases[] = {
        {"fr_FR.UTF-8", ","},  {"fr_CA", ","},   {"fr_CH.UTF-8", "."}, {"de_DE@euro", ","},
        {"de_CH", "."},        {"pt_BR", ","},   {"es_ES", ","},       {"es_MX", "."},
        {"ru_RU.KOI8-R", ","}, {"nb_NO", ","},   {"en_US.UTF-8", "."}, {"en_GB", "."},
        {"en_DK.UTF-8", ","},  {"ja_JP", "."},   {"fr", ","},          {"", "."},
        {"POSIX", "."},        {"C.UTF-8", "."}, {"xx_YY", "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(TableDecimalPoint(c.locale), c.point);
    }
}

} // namespace
} // namespace settings::testing
