#pragma once

// File > Save report as…, without widgets: the dialog's filters, the form the chosen name and
// filter ask for, and the report written safely through the disk.

#include "app/dialog_filters.h"
#include "engine/io/disk.h"
#include "report/file_report.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The menu command's caption, the dialog's title and its filters ("JSON (*.json *.jsonl)",
// then "Text (*.txt)"), and the head of the message when the report could not be saved.
inline constexpr std::int32_t kSaveReportMenuText = 9120;
inline constexpr std::int32_t kSaveReportTitleText = 9121;
inline constexpr std::int32_t kSaveReportFiltersText = 9122;

// The filters of the Save report dialog, JSON first; empty when the table lacks the text.
std::vector<DialogFilter> ReportDialogFilters(const report::TextLookup& loadText);

// The form of the report to write as `path`: the one whose filter the file name matches (".json"
// and ".jsonl" for JSON, ".txt" for text, in any case), else that of the chosen filter (by its
// place in `filters`: the first JSON, the second text). An unknown filter gives JSON.
report::ReportForm ChosenReportForm(std::string_view path, std::size_t chosenFilter,
                                    const std::vector<DialogFilter>& filters);

// The name the dialog proposes: beside the analysed file, its name with ".json" for its
// extension ("/d/part.igs" gives "/d/part.json"); "" when there is no analysed file.
std::string ProposedReportName(const std::string& analysedPath);

// Writes the report of `check` in `form` as `path`, in the language of `loadText`, through
// `disk` (temporary file, full write, sync, rename; see engine::WriteWholeFile). Nothing when
// it was saved; otherwise the message to show, naming the file and the system's answer (in
// the words of report::SaveFailureMessage; the name and the answer alone when the table lacks
// those texts).
std::optional<std::string> SaveReport(engine::Disk& disk, const std::string& path,
                                      const report::FileCheck& check, report::ReportForm form,
                                      const report::TextLookup& loadText,
                                      const report::NameText& nameText);

// Writes `bytes` as `path` in the same safe way; the message to show when it failed.
std::optional<std::string> SaveBytes(engine::Disk& disk, const std::string& path,
                                     std::string_view bytes, const report::TextLookup& loadText,
                                     const report::NameText& nameText);

} // namespace app
