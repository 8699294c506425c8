#pragma once

// The interface texts by number, and the names that the analysis state takes from them.

#include "engine/record/analysis.h"
#include "ui_text/language.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ui_text {

// A text number that the string table lacks. Every number the program asks for is in the table,
// so meeting one means a wrong number in the code or a damaged table: report it, never show "".
struct MissingText
{
    std::int32_t Number = 0;

    bool operator==(const MissingText&) const = default;
};

// The failure as a sentence for a message or a log: "text 3 is missing from the string table".
std::string Describe(MissingText missing);

// The text numbered `number` in `language`'s table: UTF-8, exactly as stored (doubled and trailing
// spaces, "&" access-key marks included). Nothing when the table has no such number; the caller
// decides what that means (`.value()` throws std::bad_optional_access).
std::optional<std::string> LoadText(std::int32_t number, Language language);

// The same in the current user's language (UserLanguage(), asked on every call).
std::optional<std::string> LoadText(std::int32_t number);

// `text` with each mark %1 to %9 replaced by the value of that position (the first value for
// %1), in one pass from left to right: a value that holds "%2" stays as it is, and a mark may
// stand more than once. A mark without a value stays in the text as it is (a text and its
// values out of step show, rather than lose a word), and so does a "%" not followed by a digit
// from 1 to 9. Every text and message of the program is filled here.
std::string FillPlaceholders(std::string_view text, std::span<const std::string_view> values);
std::string FillPlaceholders(std::string_view text, std::span<const std::string> values);
std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> values);

// Where FillAnalysisNames takes its texts from, by number.
using TextSource = std::function<std::optional<std::string>(std::int32_t number)>;

// Sets the `Label` of every `ErrorTally` slot i to text 1000 + i, then element n of `EntityNames`
// to text 2000 + n (n from 0 to 514), in that order; counters, delimiters and flags stay as they
// are. Stops at the first text that `source` lacks and answers it; what was set before stays.
// Answers nothing when every text was found.
std::optional<MissingText> FillAnalysisNames(engine::AnalysisState& state,
                                             const TextSource& source);

// The same with the texts of `language`'s table.
std::optional<MissingText> FillAnalysisNames(engine::AnalysisState& state, Language language);

} // namespace ui_text
