/*
 * Turns one file's scan outcome into a checked file and words it for users and scripts.
 * CheckOfScan copies the path, outcome and state into a FileCheck, and only then asks VerdictOf
 * and FailureOf, which both read those fields back. ReportOf gives either the JSON line or the
 * laid-out analysis tree of such a check. SaveFailureMessage builds a three-part message from
 * looked-up texts and gives up as a whole when any text is missing.
 */
#include "report/file_report.h"

#include "report/analysis_tree.h"
#include "report/problem_text.h"
#include "ui_text/texts.h"

namespace report {

namespace {

constexpr const char* kLineEnd = "\r\n";
// "The report could not be saved as %1:", and what to check afterwards.
constexpr std::int32_t kSaveFailureHead = 9123;
constexpr std::int32_t kCheckFileAndFolder = 9101;
// The words of the problem texts: "cannot examine %1", "%1 is not an ordinary file", "cannot
// create %1", "cannot write %1", "cannot rename %1 to %2", and "%1: %2" for the cause.
constexpr std::int32_t kCannotExamine = 9210;
constexpr std::int32_t kNotOrdinaryFile = 9233;
constexpr std::int32_t kCannotCreate = 9237;
constexpr std::int32_t kCannotWrite = 9238;
constexpr std::int32_t kCannotRename = 9219;
constexpr std::int32_t kWithCause = 9224;
// Why a file was not analysed or its scan did not end well, after its path.
constexpr std::int32_t kNoRecord = 9226;
constexpr std::int32_t kNoOrdinaryFile = 9227;
constexpr std::int32_t kEmptyPath = 9228;
constexpr std::int32_t kStoppedEarly = 9229;

// An error finding always counts. With `strict`, so does any code of warning severity counted at
// least once. Every index below kFindingCodeCount is cast to a code, so the codes must run from 0
// without gaps.
bool FindingsAreFaults(const engine::FindingList& findings, bool strict)
{
    if (findings.HasError())
        return true;
    if (!strict)
        return false;
    for (std::size_t index = 0; index < engine::kFindingCodeCount; ++index) {
        const auto code = static_cast<engine::FindingCode>(index);
        if (engine::SeverityOf(code) == engine::Severity::Warning && findings.Count(code) > 0)
            return true;
    }
    return false;
}

// What failed, with the system's answer after it when there is one.
std::optional<std::string> SaveStepText(const engine::WholeFileResult& result,
                                        const TextLookup& loadText, const NameText& nameText)
{
    std::int32_t number = 0;
    // A successful write has no step to tell, which makes SaveFailureMessage give nothing as well.
    switch (result.Status) {
    case engine::WholeFileStatus::Written:
        return std::nullopt;
    case engine::WholeFileStatus::CannotExamine:
        number = kCannotExamine;
        break;
    case engine::WholeFileStatus::NotOrdinaryFile:
        number = kNotOrdinaryFile;
        break;
    case engine::WholeFileStatus::CannotCreate:
        number = kCannotCreate;
        break;
    case engine::WholeFileStatus::CannotWrite:
        number = kCannotWrite;
        break;
    case engine::WholeFileStatus::CannotRename:
        number = kCannotRename;
        break;
    }
    const auto step = loadText(number);
    if (!step)
        return std::nullopt;
    // %1 is the path and %2 the target. Only the rename text uses both, as in "cannot rename
    // /d/r.json~a1b2c3 to /d/r.json".
    std::string text =
        ui_text::FillPlaceholders(*step, {nameText(result.Path), nameText(result.Target)});
    const std::string cause = SystemErrorText(result.Error, loadText);
    // Without a system answer the step stands alone, as in "/d/r.json is not an ordinary file";
    // with one it becomes "step: cause". Unlike FailureOf, a missing "%1: %2" text drops the whole
    // message instead of falling back.
    if (cause.empty())
        return text;
    const auto withCause = loadText(kWithCause);
    if (!withCause)
        return std::nullopt;
    return ui_text::FillPlaceholders(*withCause, {text, cause});
}

} // namespace

Verdict VerdictOf(const FileCheck& check, bool strict)
{
    const auto& outcome = check.Outcome;
    // No record, or no copy name: nothing was read (no ordinary file of that name, or the scan
    // passed a failure on before it could read).
    if (!engine::ScanWentAhead(outcome))
        return Verdict::NotAnalysed;
    // Past the check above the record is there, so Result may be dereferenced. A failure passed on
    // after the reading outranks any fault, and a non-zero stop line means the scan stopped early.
    if (outcome.Failed() || outcome.Result->StoppedAtLine != 0)
        return Verdict::Failed;
    if (check.State.ErrorTotal() != 0 || FindingsAreFaults(outcome.Findings, strict))
        return Verdict::Faulty;
    return Verdict::Sound;
}

std::string FailureOf(const FileCheck& check)
{
    // The neutral table, so the Failure that CheckOfScan stores reads the same whatever the user's
    // language.
    return FailureOf(check, TableOf(ui_text::Language::Neutral));
}

std::string FailureOf(const FileCheck& check, const TextLookup& texts)
{
    const auto& outcome = check.Outcome;
    const auto withPath = [&](const std::string& path, const std::string& text) {
        return ui_text::FillPlaceholders(TextOr(texts, kWithCause, "%1: %2"), {path, text});
    };
    // These two problems are checked before Failed() and are told with the file's path in front.
    // The other failures' texts already name their own paths, as in "cannot rename a.igs to
    // a.back: ...".
    if (outcome.Problem.Status == engine::ScanStatus::ConversionFailed ||
        outcome.Problem.Status == engine::ScanStatus::NotIges)
        return withPath(check.Path, ProblemText(outcome.Problem, texts));
    if (outcome.Failed())
        return ProblemText(outcome.Problem, texts);
    if (!outcome.Result)
        return withPath(check.Path, TextOr(texts, kNoRecord, "the scan returned no record"));
    // A record with no copy name means the file was not read. An empty path is shown by a
    // placeholder text instead.
    if (outcome.CopyPath.empty())
        return withPath(check.Path.empty() ? TextOr(texts, kEmptyPath, "(empty path)") : check.Path,
                        TextOr(texts, kNoOrdinaryFile, "no such ordinary file"));
    // For example, StoppedAtLine 7 gives "a.igs:7: the scan stopped early: " followed by the
    // stop's own problem text.
    if (outcome.Result->StoppedAtLine != 0)
        return withPath(
            check.Path + ":" + std::to_string(outcome.Result->StoppedAtLine),
            ui_text::FillPlaceholders(TextOr(texts, kStoppedEarly, "the scan stopped early: %1"),
                                      {ProblemText(outcome.Result->Stop, texts)}));
    return {};
}

FileCheck CheckOfScan(std::string path, engine::ScanOutcome outcome,
                      const engine::AnalysisState& state, bool strict)
{
    FileCheck check;
    check.Path = std::move(path);
    check.Converted = outcome.Converted;
    check.Outcome = std::move(outcome);
    check.State = state;
    // Status and Failure are computed from the fields set above, so these two lines must come
    // after them.
    check.Status = VerdictOf(check, strict);
    check.Failure = FailureOf(check);
    return check;
}

bool HasAnalysisTree(const FileCheck& check)
{
    return engine::ScanWentAhead(check.Outcome);
}

std::string ReportOf(const FileCheck& check, ReportForm form, const TextLookup& texts)
{
    const FindingWording wording = WordFindingsWith(texts);
    const FindingWording repairWording = WordRepairsWith(texts);
    // The JSON line exists even for a file that was not read; only the text form can be empty.
    if (form == ReportForm::Json)
        return JsonLine(check, wording, repairWording) + "\n";
    if (!HasAnalysisTree(check))
        return {};
    return LayOutTree(BuildAnalysisTree(*check.Outcome.Result, check.State, texts,
                                        &check.Outcome.Findings, wording, &check.Outcome.Repairs,
                                        repairWording));
}

std::optional<std::string> SaveFailureMessage(const std::string& path,
                                              const engine::WholeFileResult& result,
                                              const TextLookup& loadText, const NameText& nameText)
{
    // All three parts are looked up before any is used. The message comes only when each one
    // exists, with CR LF between lines and an empty line before the advice.
    const auto head = loadText(kSaveFailureHead);
    const auto advice = loadText(kCheckFileAndFolder);
    const auto step = SaveStepText(result, loadText, nameText);
    if (!head || !advice || !step)
        return std::nullopt;
    return ui_text::FillPlaceholders(*head, {nameText(path)}) + kLineEnd + *step + "." + kLineEnd +
           kLineEnd + *advice;
}

} // namespace report
