#pragma once

// The interface texts as constant data, compiled from strings.tsv at build time.

#include <cstdint>
#include <span>
#include <string_view>

namespace ui_text {

// One numbered text in both languages, UTF-8, exactly as the program shows it.
struct TextEntry
{
    std::int32_t Number;
    std::string_view Neutral;
    std::string_view French;
};

// Every text of the table, numbers rising strictly (so a binary search finds a number). The data
// is static and lives for the whole run. Does not throw, does not allocate.
std::span<const TextEntry> StringTable();

} // namespace ui_text
