#include "ui_text/language.h"

namespace ui_text {

namespace {

bool IsFrench(std::string_view locale)
{
    const auto end = locale.find_first_of("_.@-");
    const std::string_view code = locale.substr(0, end);
    // Codes of two or three letters name languages, and only "fr" among them is French: the
    // C library's North Frisian locale is "frr_DE". Longer words are aliases such as "french".
    return code == "fr" || (code.size() > 3 && code.starts_with("fr"));
}

} // namespace

Language LanguageOfLocale(std::string_view lcAll, std::string_view lcMessages,
                          std::string_view lang)
{
    for (const std::string_view value : {lcAll, lcMessages, lang}) {
        // An empty variable counts as unset, as it does for the C library.
        if (!value.empty())
            return IsFrench(value) ? Language::French : Language::Neutral;
    }
    return Language::Neutral;
}

Language LanguageOfLangId(std::uint16_t langId)
{
    constexpr std::uint16_t kPrimaryLanguageMask = 0x3ff; // PRIMARYLANGID
    constexpr std::uint16_t kLangFrench = 0x0c;           // LANG_FRENCH
    return (langId & kPrimaryLanguageMask) == kLangFrench ? Language::French : Language::Neutral;
}

} // namespace ui_text
