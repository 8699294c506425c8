#pragma once

// The Global-section parser: turns the joined data parts of a file's G lines into a
// `GlobalSectionInfo`, reading the 26 parameters strictly in the standard's order and by their
// expected kind.

#include "engine/record/analysis.h"
#include "engine/record/problem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Parses a Global section. Sets `state.ParamDelimiter` and `state.RecordDelimiter` to the
// declared delimiters ("," and ";" when left empty), counts a section holding text after its
// 26th parameter in slots 0 and 7 of `state.ErrorTally`, and then sets `state.CommaDecimals`
// when the section holds more than 26 parameter delimiters.
//
// Fails (empty result, `failure` set to the reason) on a Hollerith count or a position beyond
// 16 bits, or on a negative count; the delimiters then keep what the parse had set before the
// failure.
//
// `surplus`, when given, is set to the position (0-based) in `g` of the text left after the
// 26th parameter, or to `g.size()` when none is left.
std::optional<GlobalSectionInfo> ParseGlobalSection(std::string_view g, AnalysisState& state,
                                                    GlobalFailure* failure = nullptr,
                                                    std::size_t* surplus = nullptr);

// Takes one Hollerith string (count, "H", characters) off the front of `rest` and returns it.
// A count that runs past the parameter's end is cut at the first delimiter, unless the string
// is followed by `recordDelimiter` (given for parameters 3 to 26, not for the record delimiter
// itself): the section's last string is whole, even when it holds the parameter delimiter.
// Fails on a count outside 0..32767 or a position beyond 32767 (empty result, `failure` set).
std::optional<std::string> ReadStringParam(std::string_view& rest, std::string_view paramDelimiter,
                                           GlobalFailure* failure = nullptr,
                                           std::string_view recordDelimiter = {});

// Take one field off the front of `rest` (up to the next delimiter, which goes too; a field
// without a delimiter behind it stays) and convert it whole; an unreadable field gives 0.
std::int16_t ReadIntegerParam(std::string_view& rest, std::string_view paramDelimiter);
double ReadRealParam(std::string_view& rest, std::string_view paramDelimiter);

// The version flag and the drafting standard flag told in words; "Unknown" for other values.
std::string_view VersionTextOf(std::int16_t versionFlag);
std::string_view DraftingStandardTextOf(std::int16_t draftingStandardFlag);

} // namespace engine
