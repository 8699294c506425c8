#include "ui_text/texts.h"

#include "ui_text/string_table.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace ui_text {

namespace {

constexpr std::int32_t kFirstTallyLabel = 1000;
constexpr std::int32_t kFirstEntityName = 2000;

} // namespace

std::string Describe(MissingText missing)
{
    return "text " + std::to_string(missing.Number) + " is missing from the string table";
}

std::optional<std::string> LoadText(std::int32_t number, Language language)
{
    const auto table = StringTable();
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
