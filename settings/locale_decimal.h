#pragma once

// The decimal point of the user's locale, which the file store answers as the user's decimal
// separator when it holds none of its own.

#include <string>
#include <string_view>

namespace settings {

// The locale that numbers follow: the first of LC_ALL, LC_NUMERIC and LANG that is set and not
// empty (null pointers count as unset); "" when none is.
std::string NumericLocaleName(const char* lcAll, const char* lcNumeric, const char* lang);

// The decimal point of a locale name such as "fr_FR.UTF-8", "de_DE@euro" or "en_US": the C
// library's data when the locale is installed, otherwise a table of the locales that write
// decimal commas. "", "C", "POSIX" and unknown names give ".".
std::string LocaleDecimalPoint(std::string_view localeName);

// The table alone, without asking the C library; the same answers for the locales it knows.
std::string TableDecimalPoint(std::string_view localeName);

// LocaleDecimalPoint of NumericLocaleName of this process's environment. Leaves the process's
// own locale untouched.
std::string UserDecimalPoint();

} // namespace settings
