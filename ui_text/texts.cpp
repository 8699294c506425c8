/*
 * Looks texts up by number in the sorted string table, fills %1 to %9 marks, and copies tally
 * labels and entity names into the analysis state; the overloads of each function share one
 * implementation.
 */
#include "ui_text/texts.h"

#include "ui_text/string_table.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

namespace ui_text {

namespace {

// Tally slot i takes text 1000 + i and entity type n takes text 2000 + n, so slot 3 reads 1003.
constexpr std::int32_t kFirstTallyLabel = 1000;
constexpr std::int32_t kFirstEntityName = 2000;

// The filling itself, over any list of values that can be indexed.
template <typename Values> std::string Fill(std::string_view text, const Values& values)
{
    std::string filled;
    filled.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only one digit is read: in "%12" the mark is %1 and the "2" stays as text, so with
        // values {"a"} the result is "a2".
        if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const auto position = static_cast<std::size_t>(text[i + 1] - '1');
            // A mark past the values is kept: "%3" with two values copies the "%" here and the "3"
            // on the next pass.
            if (position < std::size(values)) {
                filled += std::data(values)[position];
                ++i;
                continue;
            }
        }
        filled += c;
    }
    return filled;
}

} // namespace

std::string FillPlaceholders(std::string_view text, std::span<const std::string_view> values)
{
    return Fill(text, values);
}

std::string FillPlaceholders(std::string_view text, std::span<const std::string> values)
{
    return Fill(text, values);
}

std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> values)
{
    return Fill(text, values);
}

std::string Describe(MissingText missing)
{
    return "text " + std::to_string(missing.Number) + " is missing from the string table";
}

std::optional<std::string> LoadText(std::int32_t number, Language language)
{
    const auto table = StringTable();
    // lower_bound relies on the table's strictly rising numbers and gives the first entry not
    // below number; a gap yields the next entry, so the match is checked below.
    const auto entry = std::lower_bound(
        table.begin(), table.end(), number,
        [](const TextEntry& candidate, std::int32_t wanted) { return candidate.Number < wanted; });
    if (entry == table.end() || entry->Number != number)
        return std::nullopt;
    return std::string(language == Language::French ? entry->French : entry->Neutral);
}

std::optional<std::string> LoadText(std::int32_t number)
{
    return LoadText(number, UserLanguage());
}

std::optional<MissingText> FillAnalysisNames(engine::AnalysisState& state, const TextSource& source)
{
    // Labels are all done before any entity name, so a missing entity text leaves every label set.
    for (std::size_t slot = 0; slot < state.ErrorTally.size(); ++slot) {
        const auto number = kFirstTallyLabel + static_cast<std::int32_t>(slot);
        auto text = source(number);
        if (!text)
            return MissingText{number};
        state.ErrorTally[slot].Label = std::move(*text);
    }
    for (std::size_t type = 0; type < state.EntityNames.size(); ++type) {
        const auto number = kFirstEntityName + static_cast<std::int32_t>(type);
        auto text = source(number);
        if (!text)
            return MissingText{number};
        state.EntityNames[type] = std::move(*text);
    }
    return std::nullopt;
}

std::optional<MissingText> FillAnalysisNames(engine::AnalysisState& state, Language language)
{
    return FillAnalysisNames(
        state, [language](std::int32_t number) { return LoadText(number, language); });
}

} // namespace ui_text
