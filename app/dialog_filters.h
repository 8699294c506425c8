#pragma once

// File-dialog filters as the string table writes them: descriptions and patterns, all separated
// by vertical bars ("IGS (*.igs)|*.igs|IGES (*.iges)|*.iges"), and what the desktop program does
// with them.

#include "report/analysis_tree.h"

#include <string>
#include <string_view>
#include <vector>

namespace app {

// Texts of the Open dialog's filters, in the form above: the table's two ("IGS (*.igs)" and
// "IGES (*.iges)"), one for both extensions, and one for all files.
inline constexpr std::int32_t kOpenFiltersText = 203;
inline constexpr std::int32_t kBothExtensionsFilterText = 9113;
inline constexpr std::int32_t kAllFilesFilterText = 9114;

struct DialogFilter
{
    std::string Description;
    // Wildcard patterns ("*.igs"); the text form separates several with ";".
    std::vector<std::string> Patterns;

    bool operator==(const DialogFilter&) const = default;
};

// Splits "desc|pattern|desc|pattern..." into filters, in order. A description without a
// pattern after it is dropped; empty patterns are left out.
std::vector<DialogFilter> ParseDialogFilters(std::string_view text);

// The filters of the Open dialog: first the one for both extensions, so that .igs and .iges
// files show at once, then those of text 203 in their order, and all files last. Empty when
// text 203 is missing; a filter whose other text is missing is left out.
std::vector<DialogFilter> OpenDialogFilters(const report::TextLookup& loadText);

// The filters in the form of Qt's file dialogs: "desc (patterns);;desc (patterns)", patterns
// separated by spaces. A description that already ends with its patterns in parentheses, as
// "IGS (*.igs)" does, is kept as it is.
std::string QtFilterText(const std::vector<DialogFilter>& filters);

// One entry of QtFilterText's result, for choosing the filter selected at first.
std::string QtFilterEntry(const DialogFilter& filter);

// Whether the file name (no folders) matches a pattern of any of the filters: "*" stands for any
// run of characters, "?" for one, letters match without regard to ASCII case, as the platform's
// dialogs list files.
bool MatchesDialogFilters(std::string_view fileName, const std::vector<DialogFilter>& filters);

} // namespace app
