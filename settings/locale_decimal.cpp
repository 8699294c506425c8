#include "settings/locale_decimal.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <langinfo.h>
#include <locale.h>

namespace settings {
namespace {

// Languages whose locales write a decimal comma, and the locales that differ from their language.
// Taken from the C library's locale data, so that a machine without the locale installed answers
// as one with it would.
constexpr std::string_view kCommaLanguages[] = {
    "ab",  "agr", "an",  "ast", "ayc", "az",  "be",  "bg",  "br",  "bs", "ca",  "ce", "crh",
    "cs",  "csb", "cv",  "da",  "de",  "dsb", "el",  "eo",  "es",  "et", "eu",  "ff", "fi",
    "fo",  "fr",  "fur", "fy",  "gl",  "hr",  "hsb", "ht",  "hu",  "ia", "id",  "is", "it",
    "ka",  "kab", "kk",  "kl",  "ku",  "ky",  "lb",  "li",  "lij", "ln", "lt",  "lv", "mg",
    "mhr", "mk",  "mn",  "nb",  "nds", "nl",  "nn",  "no",  "oc",  "os", "pap", "pl", "pt",
    "quz", "ro",  "ru",  "rw",  "sah", "sc",  "se",  "sgs", "sk",  "sl", "sq",  "sr", "sv",
    "szl", "tg",  "tr",  "tt",  "uk",  "vi",  "wa",  "wo",
};
constexpr std::string_view kCommaLocales[] = {"en_DK"};
constexpr std::string_view kPointLocales[] = {
    "az_IR", "de_CH", "de_LI", "es_DO", "es_GT", "es_HN", "es_MX",
    "es_NI", "es_PA", "es_PR", "es_SV", "es_US", "fr_CH", "it_CH",
};

template <std::size_t N> bool Contains(const std::string_view (&table)[N], std::string_view name)
{
    return std::find(std::begin(table), std::end(table), name) != std::end(table);
}

} // namespace

std::string NumericLocaleName(const char* lcAll, const char* lcNumeric, const char* lang)
{
    for (const char* name : {lcAll, lcNumeric, lang}) {
        if (name && *name)
            return name;
    }
    return {};
}

std::string TableDecimalPoint(std::string_view localeName)
{
    // language[_territory][.codeset][@modifier]
    const std::string_view base = localeName.substr(0, localeName.find_first_of(".@"));
    const std::string_view language = base.substr(0, base.find('_'));
    if (Contains(kCommaLocales, base))
        return ",";
    if (Contains(kPointLocales, base))
        return ".";
    if (Contains(kCommaLanguages, language))
        return ",";
    return ".";
}

std::string LocaleDecimalPoint(std::string_view localeName)
{
    if (localeName.empty() || localeName == "C" || localeName == "POSIX")
        return ".";
    // A locale object of its own: the process's locale, which the desktop toolkit sets, is not
    // touched.
    const std::string name(localeName);
    if (locale_t locale = newlocale(LC_NUMERIC_MASK, name.c_str(), locale_t{})) {
        std::string point = nl_langinfo_l(RADIXCHAR, locale);
        freelocale(locale);
        if (!point.empty())
            return point;
    }
    return TableDecimalPoint(localeName);
}

std::string UserDecimalPoint()
{
    return LocaleDecimalPoint(
        NumericLocaleName(std::getenv("LC_ALL"), std::getenv("LC_NUMERIC"), std::getenv("LANG")));
}

} // namespace settings
