/*
 * Backs the Save report command without any widgets. ReportDialogFilters reads the dialog's
 * filters from text 9122. ChosenReportForm pairs each parsed filter with the form at the same
 * place in kFilterForms. ProposedReportName derives the dialog's first name from the analysed
 * path. SaveReport renders the report with report::ReportOf and hands the bytes to SaveBytes,
 * which writes them through engine::WriteWholeFile and turns a failure into a single message.
 */
#include "app/report_saving.h"

#include "engine/io/whole_file.h"
#include "report/problem_text.h"

#include <array>

namespace app {

namespace {

// The forms of the filters of text 9122, in their order.
constexpr std::array<report::ReportForm, 2> kFilterForms = {report::ReportForm::Json,
                                                            report::ReportForm::Text};

// Returns the part after the last slash or backslash, so both path styles work. It returns the
// whole path when there is neither, and an empty view when the path ends in a separator.
std::string_view FileNameOf(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

std::vector<DialogFilter> ReportDialogFilters(const report::TextLookup& loadText)
{
    const auto text = loadText(kSaveReportFiltersText);
    if (!text)
        return {};
    return ParseDialogFilters(*text);
}

report::ReportForm ChosenReportForm(std::string_view path, std::size_t chosenFilter,
                                    const std::vector<DialogFilter>& filters)
{
    const std::string_view name = FileNameOf(path);
    // Both bounds are checked, so a third filter in the text has no form to map to and is skipped.
    for (std::size_t i = 0; i < filters.size() && i < kFilterForms.size(); ++i) {
        // A filter of all files would match any name: only extensions count here.
        bool extensionsOnly = true;
        for (const std::string& pattern : filters[i].Patterns)
            extensionsOnly = extensionsOnly && pattern.size() > 2 && pattern.starts_with("*.");
        // Only the file name is matched, so "/d.txt/r" falls through to the chosen filter. Filters
        // are tried in order, JSON first.
        if (extensionsOnly && MatchesDialogFilters(name, {filters[i]}))
            return kFilterForms[i];
    }
    // When no extension matched, the chosen filter's index decides; an index past the two forms,
    // such as 7, gives JSON.
    return chosenFilter < kFilterForms.size() ? kFilterForms[chosenFilter]
                                              : report::ReportForm::Json;
}

std::string ProposedReportName(const std::string& analysedPath)
{
    const std::string_view name = FileNameOf(analysedPath);
    if (name.empty())
        return {};
    // name is a suffix of analysedPath, so the folder is the length difference. For "part.v2.iges"
    // the last dot is at 7 and the stem is "part.v2". For "/d/.igs" the dot is at 0, counts as no
    // extension, and gives "/d/.igs.json".
    const std::size_t dot = name.rfind('.');
    const std::size_t folderLength = analysedPath.size() - name.size();
    const std::size_t stemLength = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
    return analysedPath.substr(0, folderLength + stemLength) + ".json";
}

std::optional<std::string> SaveReport(engine::Disk& disk, const std::string& path,
                                      const report::FileCheck& check, report::ReportForm form,
                                      const report::TextLookup& loadText,
                                      const report::NameText& nameText)
{
    return SaveBytes(disk, path, report::ReportOf(check, form, loadText), loadText, nameText);
}

std::optional<std::string> SaveBytes(engine::Disk& disk, const std::string& path,
                                     std::string_view bytes, const report::TextLookup& loadText,
                                     const report::NameText& nameText)
{
    // WriteWholeFile carries out the temporary-file, sync and rename steps; only Written() counts
    // as success.
    const engine::WholeFileResult result = engine::WriteWholeFile(disk, path, bytes);
    if (result.Written())
        return std::nullopt;
    // The full localised message comes first. When the table lacks those texts, the fallback is
    // the file's name plus the system's cause, without the colon if the cause text is empty.
    if (auto message = report::SaveFailureMessage(path, result, loadText, nameText))
        return message;
    const std::string cause = report::SystemErrorText(result.Error, loadText);
    return nameText(path) + (cause.empty() ? std::string() : ": " + cause);
}

} // namespace app
