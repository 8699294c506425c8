/*
 * Gives UserLanguage on POSIX by reading LC_ALL, LC_MESSAGES and LANG with getenv and letting
 * LanguageOfLocale decide; an unset variable becomes an empty view, so unset and empty count the
 * same.
 */
#include "ui_text/language.h"

#include <cstdlib>

namespace ui_text {

Language UserLanguage()
{
    const auto value = [](const char* name) -> std::string_view {
        const char* text = std::getenv(name);
        return text != nullptr ? text : "";
    };
    return LanguageOfLocale(value("LC_ALL"), value("LC_MESSAGES"), value("LANG"));
}

} // namespace ui_text
