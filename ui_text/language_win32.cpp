#include "ui_text/language.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace ui_text {

// LanguageOfLangId spells out these two without the system headers, so that it builds and is
// tested everywhere; make sure they agree.
static_assert(LANG_FRENCH == 0x0c);
static_assert(PRIMARYLANGID(0xffff) == 0x3ff);

Language UserLanguage()
{
    return LanguageOfLangId(GetUserDefaultUILanguage());
}

} // namespace ui_text
