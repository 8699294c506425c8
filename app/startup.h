#pragma once

// The start-up sequence of the desktop program, run by the main window's construction before the
// window is first shown: decimal-separator check, delimiters, options, interface texts, command
// line, the unattended run of a file named there, and the first display of the analysis tree.
// Plain logic over small interfaces, so that it runs in tests without a window.

#include "app/analysis_run.h"
#include "app/command_line.h"
#include "app/system_folders.h"
#include "engine/record/analysis.h"
#include "report/analysis_messages.h"
#include "report/analysis_tree.h"
#include "report/output.h"
#include "settings/decimal_check.h"
#include "settings/interaction.h"
#include "settings/options.h"
#include "settings/registry_backend.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

enum class WindowState
{
    Normal,
    Minimized,
};

// What the sequence asks of the main window.
class StartupWindow
{
  public:
    virtual ~StartupWindow() = default;

    // Sets the option check boxes, in the order of settings::kOptionTable (CheckClose,
    // CheckCopieFichier, CheckConvertUnix2Dos): 1 checked, 0 unchecked.
    virtual void SetOptionBoxes(const std::array<int, settings::kOptionCount>& values) = 0;

    // Puts the interface texts on the windows and fills the tally labels and entity names of the
    // analysis state. Answers the failure that ended it early, nothing when all went on.
    virtual std::optional<std::string> ApplyInterfaceTexts() = 0;

    virtual void SetWindowState(WindowState state) = 0;

    // Empties the analysis tree and fills it from `result` and the analysis state, with the
    // findings and the repairs made in the mended copy.
    virtual void ShowAnalysisTree(const engine::AnalysisResult& result,
                                  const engine::FindingList& findings,
                                  const engine::FindingList& repairs) = 0;

    // The unload handler: ends the program. The main window is never shown afterwards.
    virtual void EndProgram() = 0;
};

// Everything the sequence reads and writes. The references must outlive RunStartup.
struct StartupContext
{
    StartupContext(engine::AnalysisState& state, settings::Options& options,
                   settings::RegistryBackend& registry, settings::MessageSink& messages,
                   settings::Launcher& launcher, StartupWindow& window, ProcessFolders& folders,
                   report::TextLookup loadText, std::string commandText)
        : State(state), Options(options), Registry(registry), Messages(messages),
          Launcher(launcher), Window(window), Folders(folders), LoadText(std::move(loadText)),
          CommandText(std::move(commandText))
    {}

    engine::AnalysisState& State;
    settings::Options& Options;
    settings::RegistryBackend& Registry;
    settings::MessageSink& Messages;
    settings::Launcher& Launcher;
    StartupWindow& Window;
    ProcessFolders& Folders;
    // Texts of the string table in the user's language (9006 and 402 are asked here).
    report::TextLookup LoadText;
    // The program's arguments as one text (CommandTextOfArguments).
    std::string CommandText;
    ExistenceTest Exists = FileExists;
    PathRules Rules = kNativePathRules;
    // What the decimal-separator fix launches; nothing on platforms without a settings panel.
    std::optional<std::string> PanelCommand = settings::RegionalSettingsCommand();
    // Makes the progress report for the unattended run's analysis of a path; may be empty.
    std::function<ScanProgress(const std::string& path)> ProgressFor;
    // How paths read in messages.
    report::NameText ShowName = report::NameAsItStands;
};

// A step, or a part of one, that failed; the sequence went on.
struct StartupFailure
{
    std::string Step;
    std::string What;

    bool operator==(const StartupFailure&) const = default;
};

struct StartupOutcome
{
    // The record that the last step showed: empty, or the unattended run's.
    engine::AnalysisResult Record;
    // Where the record's faults are, and the structure checks' findings.
    engine::FindingList Findings{engine::FindingList::kDefaultKept};
    // The repairs made in the mended copy.
    engine::FindingList Repairs{engine::FindingList::kDefaultKept};
    std::int16_t CommandCode = kNoFile;
    std::string FilePath;
    std::string ArgumentText;
    // The steps that ran, by name, in order.
    std::vector<std::string> StepsRun;
    std::vector<StartupFailure> Failures;
    // The auto-close message was shown and the program ended: the window must not be shown.
    bool Ended = false;
    // What the status bar tells after the unattended run; empty when no file was analysed or
    // the scan passed a failure on.
    std::optional<report::AnalysisStatus> Status;
    // The path the unattended run gave the scan (made absolute when it had a relative folder
    // part); empty when there was no such run.
    std::string AnalysedPath;
    // The unattended run's file as the console checker reports it, when its scan returned a
    // record: what File > Save report as… writes.
    std::optional<report::FileCheck> Check;
    // The program's exit status when the sequence ended it (Ended): that of the unattended
    // run's file (ExitStatusOf), or kExitNotAnalysed when the command line named no file alone.
    int ExitStatus = kExitSound;
    // The command line named something, but not one existing file alone; a message said so.
    bool CommandLineRefused = false;
};

// The step names, in the order they run.
inline constexpr std::array<std::string_view, 7> kStartupStepNames = {
    "decimal separator", "delimiters",     "options", "interface texts",
    "command line",      "unattended run", "display",
};

// Runs the steps in order. A step that fails is abandoned where it failed, recorded in the
// outcome, and the next one runs; nothing is shown for it. The sequence stops early only when
// the unattended run ends the program (OptAutoClose).
//
// The unattended run starts when the command line names one existing file and nothing after it
// (code 1): the current drive and folder move to the file's, the window is minimised, the file
// is converted (OptConvertUnix) and scanned, the window is set back to normal, and with
// OptAutoClose the message "<text 402> = <error total>" is shown and the program ends. A relative
// path that names a folder is made absolute first, so the scan still finds the file after the
// folder changed. When the scan passes a failure on, a message with the error icon says so
// before anything else is shown, and the start-up record stays empty. When the path names no
// ordinary file (a folder, a device), a message with the error icon says that it is not a file
// that can be analysed, in place of the auto-close message: an error total of 0 would pass it
// off as a sound file. With OptAutoClose the program ends with the exit status of ExitStatusOf.
//
// A command line that names something but not one existing file alone (no such file, or words
// after the file) gets a message with the error icon saying why, when it is read; with
// OptAutoClose the program then ends with exit status 2, without its window.
StartupOutcome RunStartup(StartupContext& context);

// The message when the command line does not name one file alone: for `kNoFile`,
// "PATH: no such file." (the command text without its double quotes and outer spaces) and what
// to give instead, on two lines (CR LF); for `kFileAndWords`, "One file at a time: FILE is
// followed by WORDS.". Nothing for the other codes, for a command text of spaces only, and when
// the table lacks one of the texts.
std::optional<std::string> CommandLineMessage(std::int16_t code, std::string_view commandText,
                                              const std::string& filePath,
                                              const std::string& argumentText,
                                              const report::TextLookup& loadText,
                                              const report::NameText& nameText);

// The auto-close message: text 402, " = ", the error total in decimal digits; then, when the
// file's structure has errors, ", " and `structureErrors` (text 9105 filled with their number),
// so that a total of 0 never stands alone for a file the exit status calls faulty.
std::string AutoCloseMessage(const std::string& text402, std::int32_t errorTotal,
                             const std::string& structureErrors = {});

} // namespace app
