#include "app/startup.h"

#include "report/file_report.h"
#include "report/problem_text.h"
#include "ui_text/texts.h"

#include <exception>

namespace app {
namespace {

// The texts of the command line's messages.
constexpr std::int32_t kNotAFileAdvice = 9103;
constexpr std::int32_t kNoSuchFile = 9115;
constexpr std::int32_t kOneFileAtATime = 9116;
constexpr const char* kLineEnd = "\r\n";

constexpr std::int32_t kDecimalMessageText = settings::kDecimalMessageText;
constexpr std::int32_t kErrorsFoundText = 402;
constexpr std::int32_t kStructureErrorsText = 9105;
constexpr std::int32_t kStoreUnreadableText = 9124;

// One run of the sequence: the context, what it produced so far, and the step under way.
struct Run
{
    StartupContext& Context;
    StartupOutcome Outcome;
    std::string_view Step;

    void Fail(std::string what)
    {
        Outcome.Failures.push_back({std::string(Step), std::move(what)});
    }
};

// Each step returns normally when it has done what it could; a failure that abandons the step is
// thrown (or raised by what it calls) and recorded by the loop. Failures of a part that the step
// goes on after are recorded with Run::Fail.
struct StepFailed
{
    std::string What;
};

std::string Text(Run& run, std::int32_t number)
{
    auto text = run.Context.LoadText(number);
    if (!text)
        throw StepFailed{"text " + std::to_string(number) + " is missing from the string table"};
    return *text;
}

void CheckDecimalSeparator(Run& run)
{
    auto& c = run.Context;
    // A store that cannot be read is said so once; nothing is written into it, so the values it
    // holds stay where they are, and the options keep their defaults.
    if (!settings::StoreCanBeRead(c.Registry)) {
        c.Messages.ShowMessage(Text(run, kStoreUnreadableText),
                               std::string(settings::kProgramTitle), settings::MessageIcon::Error);
        return;
    }
    // A check that fails itself is treated like a separator that is not a point.
    bool wrong = true;
    try {
        wrong = settings::test_decimal(c.Registry, c.Messages, Text(run, kDecimalMessageText));
    } catch (const StepFailed& failure) {
        run.Fail(failure.What);
    } catch (const std::exception& failure) {
        run.Fail(failure.what());
    }
    if (wrong)
        settings::FixDecimalSeparator(c.Registry, c.Messages, c.Launcher, c.PanelCommand);
}

void SetDelimiters(Run& run)
{
    run.Context.State.ParamDelimiter = ",";
    run.Context.State.RecordDelimiter = ";";
}

void LoadOptions(Run& run)
{
    auto& c = run.Context;
    settings::LoadOptions(c.Registry, c.Options);
    c.Window.SetOptionBoxes(settings::OptionBoxValues(c.Options));
}

void ApplyInterfaceTexts(Run& run)
{
    if (auto failure = run.Context.Window.ApplyInterfaceTexts())
        throw StepFailed{std::move(*failure)};
}

// Shows a message with the error icon; a message whose texts are missing is recorded instead.
void ShowError(Run& run, const std::optional<std::string>& message)
{
    if (!message) {
        run.Fail("a text of the message is missing from the string table");
        return;
    }
    run.Context.Messages.ShowMessage(*message, std::string(settings::kProgramTitle),
                                     settings::MessageIcon::Error);
}

void ReadCommandLine(Run& run)
{
    auto& c = run.Context;
    auto& o = run.Outcome;
    o.CommandCode = kNoFile;
    o.CommandCode = ParseCommandLine(c.CommandText, o.FilePath, o.ArgumentText, c.Exists);
    if (o.CommandCode == kFileAlone || c.CommandText.find_first_not_of(" \"") == std::string::npos)
        return;
    // Something was named, but not one file alone: a blank window would not say why.
    o.CommandLineRefused = true;
    ShowError(run, CommandLineMessage(o.CommandCode, c.CommandText, o.FilePath, o.ArgumentText,
                                      c.LoadText, c.ShowName));
}

void UnattendedRun(Run& run)
{
    auto& c = run.Context;
    auto& o = run.Outcome;
    if (o.CommandLineRefused && c.Options.OptAutoClose) {
        o.ExitStatus = kExitNotAnalysed;
        o.Ended = true;
        c.Window.EndProgram();
        return;
    }
    if (o.FilePath.empty() || o.CommandCode != kFileAlone)
        return;

    std::string path = o.FilePath;
    const std::string drive = PathPart(path, 0, c.Rules);
    const std::string folder = PathPart(path, 1, c.Rules);
    // The scan takes the path as the command line held it; a relative path with a folder in it
    // would then be looked for again below the new folder, so it is made absolute first.
    if ((!drive.empty() || !folder.empty()) && !IsRootedPath(path, c.Rules)) {
        if (std::string absolute = c.Folders.AbsolutePath(path); !absolute.empty())
            path = std::move(absolute);
        else
            run.Fail("cannot make " + path + " absolute");
    }
    if (!drive.empty() && !c.Folders.ChangeDrive(drive))
        run.Fail("cannot change the current drive to " + drive);
    if (!folder.empty() && !c.Folders.ChangeFolder(folder))
        run.Fail("cannot change the current folder to " + folder);

    c.Window.SetWindowState(WindowState::Minimized);
    o.AnalysedPath = path;
    engine::ScanOutcome scan =
        AnalyseFile(path, c.Options, c.State, c.ProgressFor ? c.ProgressFor(path) : ScanProgress());
    o.ExitStatus = ExitStatusOf(scan, c.State.ErrorTotal());
    bool analysable = true;
    if (scan.Failed()) {
        run.Fail(report::ProblemText(scan.Problem, report::TableOf(ui_text::Language::Neutral)));
        // An auto-close total of 0 must not pass for a clean file when the file was never read.
        ShowError(run, report::ScanFailureMessage(path, scan.Problem, c.LoadText, c.ShowName));
    }
    // A failure after the reading comes with the record: what the file holds is shown too.
    if (scan.Result) {
        o.Check = report::CheckOfScan(path, scan, c.State);
        o.Status = report::StatusOfScan(o.FilePath, scan, c.State.ErrorTotal(),
                                        report::StructureErrorCount(scan.Findings),
                                        report::RepairCount(scan.Repairs));
        analysable = engine::ScanWentAhead(scan);
        o.Record = std::move(*scan.Result);
        o.Findings = std::move(scan.Findings);
        o.Repairs = std::move(scan.Repairs);
    }
    if (!analysable) {
        run.Fail(o.FilePath + " is not a file that can be analysed");
        ShowError(run, report::NotAFileMessage(o.FilePath, c.LoadText, c.ShowName));
    }
    c.Window.SetWindowState(WindowState::Normal);

    if (!c.Options.OptAutoClose)
        return;
    // The program ends even when the message can't be shown.
    if (analysable) {
        try {
            const std::int32_t structureErrors = report::StructureErrorCount(o.Findings);
            const std::string structureText =
                structureErrors == 0 ? std::string()
                                     : ui_text::FillPlaceholders(Text(run, kStructureErrorsText),
                                                                 {std::to_string(structureErrors)});
            c.Messages.ShowMessage(
                AutoCloseMessage(Text(run, kErrorsFoundText), c.State.ErrorTotal(), structureText),
                std::string(settings::kProgramTitle), settings::MessageIcon::None);
        } catch (const StepFailed& failure) {
            run.Fail(failure.What);
        } catch (const std::exception& failure) {
            run.Fail(failure.what());
        }
    }
    o.Ended = true;
    c.Window.EndProgram();
}

void Display(Run& run)
{
    run.Context.Window.ShowAnalysisTree(run.Outcome.Record, run.Outcome.Findings,
                                        run.Outcome.Repairs);
}

using StepFunction = void (*)(Run&);

constexpr std::array<StepFunction, kStartupStepNames.size()> kSteps = {
    CheckDecimalSeparator, SetDelimiters, LoadOptions, ApplyInterfaceTexts,
    ReadCommandLine,       UnattendedRun, Display,
};

} // namespace

std::string AutoCloseMessage(const std::string& text402, std::int32_t errorTotal,
                             const std::string& structureErrors)
{
    std::string message = text402 + " = " + std::to_string(errorTotal);
    if (!structureErrors.empty())
        message += ", " + structureErrors;
    return message;
}

StartupOutcome RunStartup(StartupContext& context)
{
    Run run{context, {}, {}};
    for (std::size_t i = 0; i < kSteps.size() && !run.Outcome.Ended; ++i) {
        run.Step = kStartupStepNames[i];
        run.Outcome.StepsRun.emplace_back(run.Step);
        try {
            kSteps[i](run);
        } catch (const StepFailed& failure) {
            run.Fail(failure.What);
        } catch (const std::exception& failure) {
            run.Fail(failure.what());
        }
    }
    return std::move(run.Outcome);
}

std::optional<std::string> CommandLineMessage(std::int16_t code, std::string_view commandText,
                                              const std::string& filePath,
                                              const std::string& argumentText,
                                              const report::TextLookup& loadText,
                                              const report::NameText& nameText)
{
    if (code == kFileAndWords) {
        const auto text = loadText(kOneFileAtATime);
        if (!text)
            return std::nullopt;
        return ui_text::FillPlaceholders(*text, {nameText(filePath), nameText(argumentText)});
    }
    if (code != kNoFile)
        return std::nullopt;
    std::string named;
    for (char c : commandText)
        if (c != '"')
            named.push_back(c);
    const auto first = named.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::nullopt;
    named = named.substr(first, named.find_last_not_of(' ') - first + 1);
    const auto head = loadText(kNoSuchFile);
    const auto advice = loadText(kNotAFileAdvice);
    if (!head || !advice)
        return std::nullopt;
    return ui_text::FillPlaceholders(*head, {nameText(named)}) + kLineEnd + *advice;
}

} // namespace app
