#pragma once

// Where report/ takes its words from: the string table's texts by number, in one language.

#include "ui_text/language.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace report {

// The text of the string table with a given number; empty when the table lacks it.
using TextLookup = std::function<std::optional<std::string>(std::int32_t number)>;

// How a path or a file name, bytes as the system gives them, reads as UTF-8 text.
using NameText = std::function<std::string(std::string_view name)>;

// The name as it stands: for systems whose file names are UTF-8 already.
std::string NameAsItStands(std::string_view name);

// The texts of the program's string table in `language`.
TextLookup TableOf(ui_text::Language language);

// The texts of `texts` numbered `number`, or `fallback` when it lacks them (a damaged table).
std::string TextOr(const TextLookup& texts, std::int32_t number, std::string_view fallback);

} // namespace report
