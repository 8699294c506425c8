#pragma once

// Which of the two text tables the user reads, and how the system tells.

#include <cstdint>
#include <string_view>

namespace ui_text {

// The neutral table holds mostly English texts; French-speaking users read the French one.
enum class Language
{
    Neutral,
    French,
};

// The language of a POSIX user from the values of LC_ALL, LC_MESSAGES and LANG as they stand in
// the environment ("" for an unset variable). The first non-empty value decides: French when its
// language part (before "_", ".", "@" or "-") is "fr" ("fr", "fr_FR.UTF-8", "fr_CA", "fr@euro")
// or a longer word that starts with "fr" (the C library's aliases "french", "francais");
// neutral for anything else, "C" and "POSIX" included, and when all three are empty.
Language LanguageOfLocale(std::string_view lcAll, std::string_view lcMessages,
                          std::string_view lang);

// The language of a Windows user from the user's UI language id: French when its primary
// language (the low 10 bits) is LANG_FRENCH, whatever the country (France, Canada, Belgium...).
Language LanguageOfLangId(std::uint16_t langId);

// The current user's language, asked of the system afresh on every call: the environment on POSIX
// (through LanguageOfLocale), the user's UI language on Windows (through LanguageOfLangId).
// Reads the environment with getenv: do not call it while another thread changes the environment.
Language UserLanguage();

} // namespace ui_text
