/*
 * Builds what the desktop program says about one analysis from numbered string-table texts.
 * ScanFailureMessage and NotAFileMessage each fill a head text with the decoded path and join it
 * to an advice text. StatusOfScan gathers a scan outcome and its counts into an AnalysisStatus,
 * which StatusLine turns into one comma-separated line. Every text comes through the caller's
 * lookup, and one missing text empties the whole result rather than leaving part of a message.
 */
#include "report/analysis_messages.h"

#include "engine/base/text.h"
#include "report/problem_text.h"
#include "ui_text/texts.h"

#include <vector>

namespace report {
namespace {

// Numbers in the string table: 9100 to 9103 serve the two messages, and the others serve the parts
// of the status line.
constexpr std::int32_t kScanFailureHead = 9100;
constexpr std::int32_t kScanFailureAdvice = 9101;
constexpr std::int32_t kNotAFile = 9102;
constexpr std::int32_t kNotAFileAdvice = 9103;
constexpr std::int32_t kStatusErrors = 9104;
constexpr std::int32_t kStatusStructureErrors = 9105;
constexpr std::int32_t kStatusStopped = 9106;
constexpr std::int32_t kCopyKept = 9107;
constexpr std::int32_t kCopyReplaced = 9108;
constexpr std::int32_t kCopyNotNeeded = 9109;
constexpr std::int32_t kCopyNotWritten = 9110;
constexpr std::int32_t kStatusRepairs = 9130;
constexpr std::int32_t kCopyWouldNotMend = 9131;

// Both messages separate their lines with CR LF, and the failure message puts one empty line
// before its advice.
constexpr const char* kLineEnd = "\r\n";

} // namespace

std::optional<std::string> ScanFailureMessage(const std::string& path,
                                              const engine::ScanProblem& failure,
                                              const TextLookup& loadText, const NameText& nameText)
{
    const auto head = loadText(kScanFailureHead);
    const auto advice = loadText(kScanFailureAdvice);
    // Both texts are looked up before either is used, so a missing advice also drops the head.
    if (!head || !advice)
        return std::nullopt;
    // The head's placeholder takes the whole decoded path. The failure's own wording then gets a
    // full stop, and an empty line sets the advice apart.
    return ui_text::FillPlaceholders(*head, {nameText(path)}) + kLineEnd +
           ProblemText(failure, loadText, nameText) + "." + kLineEnd + kLineEnd + *advice;
}

std::optional<std::string> NotAFileMessage(const std::string& path, const TextLookup& loadText,
                                           const NameText& nameText)
{
    const auto head = loadText(kNotAFile);
    const auto advice = loadText(kNotAFileAdvice);
    if (!head || !advice)
        return std::nullopt;
    return ui_text::FillPlaceholders(*head, {nameText(path)}) + kLineEnd + *advice;
}

AnalysisStatus StatusOfScan(const std::string& path, const engine::ScanOutcome& outcome,
                            std::int32_t errorTotal, std::int32_t structureErrors,
                            std::uint64_t repairs)
{
    AnalysisStatus status;
    status.Repairs = repairs;
    status.Path = path;
    status.WentAhead = engine::ScanWentAhead(outcome);
    status.ErrorTotal = errorTotal;
    status.StructureErrors = structureErrors;
    // Zero when the scan returned no record, which is the value StatusLine reads as "did not stop
    // early".
    status.StoppedAtLine = outcome.Result ? outcome.Result->StoppedAtLine : 0;
    status.Fate = outcome.Fate;
    status.CopyPath = outcome.CopyPath;
    status.BackupPath = outcome.BackupPath;
    return status;
}

std::optional<std::string> StatusLine(const AnalysisStatus& status, const TextLookup& loadText,
                                      const NameText& nameText)
{
    // A path that named no ordinary file gets only the not-a-file sentence, with the whole path
    // rather than its file name. Any ErrorTotal left in the status is not told.
    if (!status.WentAhead) {
        auto line = loadText(kNotAFile);
        if (!line)
            return std::nullopt;
        return ui_text::FillPlaceholders(*line, {nameText(status.Path)});
    }
    // Every other part shows a path by its decoded file name alone, without its folder.
    const auto nameOf = [&nameText](const std::string& path) {
        return nameText(engine::FileNameOfPath(path));
    };

    const auto head = loadText(kStatusErrors);
    if (!head)
        return std::nullopt;
    std::string line =
        ui_text::FillPlaceholders(*head, {nameOf(status.Path), std::to_string(status.ErrorTotal)});
    // Each part is appended as ", " plus its filled text. A false return means the text was
    // missing, and every caller then gives up the whole line.
    const auto append = [&line, &loadText](std::int32_t number, std::string_view value) {
        const auto text = loadText(number);
        if (!text)
            return false;
        line += ", " + ui_text::FillPlaceholders(*text, {value});
        return true;
    };
    // Told only when there are some: a sound structure needs no word (and "0 structure errors"
    // would also claim checks that a caller without them passes 0 for).
    if (status.StructureErrors != 0 &&
        !append(kStatusStructureErrors, std::to_string(status.StructureErrors)))
        return std::nullopt;
    if (status.StoppedAtLine != 0 && !append(kStatusStopped, std::to_string(status.StoppedAtLine)))
        return std::nullopt;

    // When no case matches Fate, told stays false and no line is returned.
    bool told = false;
    switch (status.Fate) {
    case engine::CopyFate::Kept:
        told = append(kCopyKept, nameOf(status.CopyPath));
        break;
    case engine::CopyFate::Replaced:
        told = append(kCopyReplaced, nameOf(status.BackupPath));
        break;
    case engine::CopyFate::Deleted:
        // No copy is kept for a file whose tally is empty; with errors of its structure that
        // is no verdict of a sound file.
        told = append(status.StructureErrors != 0 ? kCopyWouldNotMend : kCopyNotNeeded, "");
        break;
    case engine::CopyFate::NotWritten:
        told = append(kCopyNotWritten, "");
        break;
    }
    if (!told)
        return std::nullopt;
    // Repairs come last, after the copy's fate, e.g. "..., mended copy kept as X, 4 repair(s) in
    // the mended copy".
    if (status.Repairs != 0 && !append(kStatusRepairs, std::to_string(status.Repairs)))
        return std::nullopt;
    return line;
}

} // namespace report
