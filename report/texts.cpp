/*
 * Gives report/ its words: a lookup bound to one language of the string table, a fallback for
 * numbers the lookup lacks or when there is no lookup, and an identity file-name decoder.
 */
#include "report/texts.h"

#include "ui_text/texts.h"

namespace report {

std::string NameAsItStands(std::string_view name)
{
    return std::string(name);
}

TextLookup TableOf(ui_text::Language language)
{
    // Captures the language by value, so the lookup stays usable after the caller's variable is
    // gone.
    return [language](std::int32_t number) { return ui_text::LoadText(number, language); };
}

std::string TextOr(const TextLookup& texts, std::int32_t number, std::string_view fallback)
{
    // An empty lookup is allowed and behaves like a table that lacks every text.
    if (texts) {
        if (auto text = texts(number))
            return std::move(*text);
    }
    return std::string(fallback);
}

} // namespace report
