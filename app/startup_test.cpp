/*
 * Tests the start-up sequence by running RunStartup against in-memory doubles for the window, the
 * folders, the settings store, the messages and the launcher, while the real scan engine and
 * string table do the analysis and supply the texts. A Startup fixture holds one set of doubles
 * and builds a fresh StartupContext on each Run, so a test adjusts fields or options first and
 * then reads the outcome and the logs. FakeWindow and FakeFolders append every call to a log,
 * which lets the tests check the order of window and folder actions as well as their results.
 * Files are copied into temporary folders, and some have bytes patched to make the scan fail, stop
 * or report structure errors.
 */
#include "app/startup.h"
#include "app/test_support.h"
#include "engine/scan/scan.h"
#include "settings/file_store.h"
#include "ui_text/texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace app {
namespace {

using testing::ShownMessage;
using ui_text::Language;
namespace fs = std::filesystem;

// Records what the sequence asks of the window, in order, in one log.
class FakeWindow final : public StartupWindow
{
  public:
    // The throw happens before the log entry, so a failing call leaves no "boxes" line; the three
    // digits follow the box order CheckClose, CheckCopieFichier, CheckConvertUnix2Dos, so "boxes
    // 010" means only the copy box is checked.
    void SetOptionBoxes(const std::array<int, settings::kOptionCount>& values) override
    {
        if (FailOptionBoxes)
            throw std::runtime_error("the boxes can't be set");
        Log.push_back("boxes " + std::to_string(values[0]) + std::to_string(values[1]) +
                      std::to_string(values[2]));
    }
    // The call is logged even when it reports a failure, because the sequence calls it either way;
    // the failure comes back as a value and RunStartup records it under "interface texts".
    std::optional<std::string> ApplyInterfaceTexts() override
    {
        Log.push_back("texts");
        if (FailTexts)
            return std::string("text 300 is missing");
        return std::nullopt;
    }
    void SetWindowState(WindowState state) override
    {
        Log.push_back(state == WindowState::Minimized ? "minimised" : "normal");
    }
    // A throw here comes before the log entry and before Shown is set, so a failing display leaves
    // no "tree" line; an empty record logs as "tree " with a trailing space.
    void ShowAnalysisTree(const engine::AnalysisResult& result, const engine::FindingList&,
                          const engine::FindingList&) override
    {
        if (FailDisplay)
            throw std::runtime_error("the tree can't be filled");
        Log.push_back("tree " + result.FileName);
        Shown = result;
    }
    void EndProgram() override { Log.push_back("end"); }

    // A single log for all five methods, so a test can check the order of calls, such as minimised
    // before normal before end.
    std::vector<std::string> Log;
    // Set only by ShowAnalysisTree; it stays empty when the sequence ends the program before the
    // display step.
    std::optional<engine::AnalysisResult> Shown;
    bool FailOptionBoxes = false;
    bool FailTexts = false;
    bool FailDisplay = false;
};

class FakeFolders final : public ProcessFolders
{
  public:
    bool ChangeDrive(const std::string& drive) override
    {
        Log.push_back("drive " + drive);
        return !FailChanges;
    }
    bool ChangeFolder(const std::string& folder) override
    {
        Log.push_back("folder " + folder);
        return !FailChanges;
    }
    // The answer is never empty, so the double never makes the unattended run record a "cannot
    // make … absolute" failure.
    std::string AbsolutePath(const std::string& path) override { return Base + path; }

    std::vector<std::string> Log;
    std::string Base = "/nowhere/";
    // Makes both ChangeDrive and ChangeFolder report failure, while each call is still logged.
    bool FailChanges = false;
};

// One start-up with doubles for everything but the engine and the string table.
struct Startup
{
    engine::AnalysisState State;
    settings::Options Options;
    testing::MemoryRegistry Registry;
    testing::RecordingMessages Messages;
    testing::RecordingLauncher Launcher;
    FakeWindow Window;
    FakeFolders Folders;
    Language TextLanguage = Language::Neutral;
    report::TextLookup LoadText;
    ExistenceTest Exists = FileExists;
    // A real folder double from MakeSystemFolders, for tests that need the process's current
    // folder to actually change.
    std::unique_ptr<ProcessFolders> SystemFolders; // used instead of Folders when set

    // Starts the store with a point as decimal separator so the decimal check passes and shows
    // nothing unless a test changes that value.
    Startup() { testing::PutDecimalPoint(Registry); }

    void SetOption(const char* name, bool on)
    {
        Registry.PutText("SOFTWARE\\Brevantix V1.00\\Settings", name, on ? "True" : "False");
    }

    // A new context is built on each call; Exists and PanelCommand are assigned after construction
    // because the constructor does not take them, and "panel" is what a launched fix is expected
    // to show.
    StartupOutcome Run(const std::string& commandText)
    {
        StartupContext context{State,
                               Options,
                               Registry,
                               Messages,
                               Launcher,
                               Window,
                               SystemFolders ? *SystemFolders : Folders,
                               LoadText ? LoadText : testing::Table(TextLanguage),
                               commandText};
        context.Exists = Exists;
        context.PanelCommand = "panel";
        return RunStartup(context);
    }
};

// The names of all seven steps in run order, for comparing against StepsRun when nothing ends the
// sequence early.
std::vector<std::string> AllSteps()
{
    return {kStartupStepNames.begin(), kStartupStepNames.end()};
}

// With an empty command line the code stays kNoFile and no message appears, since the command text
// has no character other than spaces and quotes; the display step then shows a default record,
// whose empty FileName gives "tree ".
TEST(StartupTest, WithoutCommandLineShowsTheEmptyRecord)
{
    Startup s;
    s.SetOption("CopieFile", true);
    const StartupOutcome outcome = s.Run("");
    EXPECT_EQ(outcome.StepsRun, AllSteps());
    EXPECT_TRUE(outcome.Failures.empty());
    EXPECT_EQ(outcome.CommandCode, kNoFile);
    EXPECT_FALSE(outcome.Ended);
    EXPECT_EQ(s.Window.Log, (std::vector<std::string>{"boxes 010", "texts", "tree "}));
    ASSERT_TRUE(s.Window.Shown);
    EXPECT_EQ(*s.Window.Shown, engine::AnalysisResult{});
    EXPECT_TRUE(s.Messages.Shown.empty());
    EXPECT_TRUE(s.Launcher.Launched.empty());
    EXPECT_TRUE(s.Folders.Log.empty());
    EXPECT_TRUE(s.Options.OptCopyFile);
}

// The delimiters step overwrites whatever the analysis state held before, here "/" and "#".
TEST(StartupTest, DelimitersAreSetAfresh)
{
    Startup s;
    s.State.ParamDelimiter = "/";
    s.State.RecordDelimiter = "#";
    s.Run("");
    EXPECT_EQ(s.State.ParamDelimiter, ",");
    EXPECT_EQ(s.State.RecordDelimiter, ";");
}

// A comma separator makes the check show its message with no icon; the fix then writes "." back
// into the store and launches the panel command once.
TEST(StartupTest, WrongDecimalSeparatorIsToldThenFixed)
{
    Startup s;
    s.Registry.PutText("Control Panel\\International", "sDecimal", ",");
    const StartupOutcome outcome = s.Run("");
    ASSERT_EQ(s.Messages.Shown.size(), 1u);
    // In the user's language (the neutral table here).
    EXPECT_EQ(s.Messages.Shown[0], (ShownMessage{"Error your decimal character must be a point",
                                                 "Brevantix", settings::MessageIcon::None}));
    EXPECT_EQ(s.Registry.TextOf("Control Panel\\International", "sDecimal"), ".");
    EXPECT_EQ(s.Launcher.Launched, (std::vector<std::string>{"panel"}));
    EXPECT_EQ(outcome.StepsRun, AllSteps());
}

#ifndef _WIN32
// A store that is not an ordinary file: the program starts at once with its usual options, says
// once that the store cannot be read, and writes nothing into it (no decimal fix, no key).
TEST(StartupTest, StoreThatCannotBeReadIsSaidSoAndLeftAlone)
{
    // Two ways of putting something that is not an ordinary file where the store should be, each
    // built by its own make function.
    const struct
    {
        const char* name;
        void (*make)(const std::filesystem::path& store);
    } cases[] = {
        {"FIFO", [](const std::filesystem::path& store) { ::mkfifo(store.c_str(), 0600); }},
        {"folder",
         [](const std::filesystem::path& store) { std::filesystem::create_directory(store); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder folder;
        const std::filesystem::path store = folder.Path() / "registry.reg";
        c.make(store);
        // This store is a file-based backend rather than the fixture's memory one, so the test
        // builds its own context instead of calling Startup::Run.
        settings::FileStore registry(store, [] { return std::string(","); });
        Startup s;
        StartupContext context{s.State,    s.Options, registry,  s.Messages,
                               s.Launcher, s.Window,  s.Folders, testing::Table(Language::Neutral),
                               ""};
        context.PanelCommand = "panel";
        const StartupOutcome outcome = RunStartup(context);
        EXPECT_EQ(outcome.StepsRun, AllSteps());
        EXPECT_TRUE(outcome.Failures.empty());
        ASSERT_EQ(s.Messages.Shown.size(), 1u);
        EXPECT_TRUE(s.Messages.Shown[0].Text.starts_with("The stored settings cannot be read"))
            << s.Messages.Shown[0].Text;
        EXPECT_TRUE(s.Launcher.Launched.empty());
        // The options stay at their defaults because the unreadable-store branch returns before
        // anything is read or written.
        EXPECT_EQ(s.Options, settings::Options{});
        // Only "FIFO" starts with an upper-case F, so this selects the expected file type for each
        // case.
        EXPECT_EQ(std::filesystem::status(store).type(),
                  c.name[0] == 'F' ? std::filesystem::file_type::fifo
                                   : std::filesystem::file_type::directory);
        // Nothing written beside it or into it.
        std::vector<std::string> names;
        // A folder used as the store is empty, so a recursive listing that finds nothing but the
        // store's own name shows that nothing was created beside it or inside it.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"registry.reg"});
    }
}
#endif

// Each step made to fail in turn: the failure is recorded under its step and every later step
// still runs.
TEST(StartupTest, AFailingStepIsRecordedAndTheNextOnesRun)
{
    struct Case
    {
        const char* Step;
        std::function<void(Startup&)> Break;
        std::vector<std::string> WindowLog;
    };
    // Each case breaks one step; the expected window log leaves out only what that step would have
    // logged, for example no "boxes" line when SetOptionBoxes throws.
    const Case cases[] = {
        {"decimal separator",
         [](Startup& s) {
             // Text 9006 missing makes the decimal-separator step fail; the window log is
             // unchanged, because that step never touches the window.
             s.LoadText = [](std::int32_t n) {
                 return n == 9006 ? std::nullopt : ui_text::LoadText(n, Language::Neutral);
             };
         },
         {"boxes 000", "texts", "tree "}},
        {"options", [](Startup& s) { s.Window.FailOptionBoxes = true; }, {"texts", "tree "}},
        {"interface texts",
         [](Startup& s) { s.Window.FailTexts = true; },
         {"boxes 000", "texts", "tree "}},
        {"command line",
         [](Startup& s) {
             // Throwing from the existence test abandons the command-line step inside
             // ParseCommandLine, before any message, so the outcome's code keeps the kNoFile set
             // just before the call.
             s.Exists = [](const std::string&) -> bool { throw std::runtime_error("no access"); };
         },
         {"boxes 000", "texts", "tree "}},
        {"display", [](Startup& s) { s.Window.FailDisplay = true; }, {"boxes 000", "texts"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Step);
        Startup s;
        // Every name is reported missing, so "missing.igs" always parses as kNoFile; its refusal
        // message is shown but is not a failure, which keeps the count at exactly one failure per
        // case.
        s.Exists = [](const std::string&) { return false; };
        c.Break(s);
        const StartupOutcome outcome = s.Run("missing.igs");
        EXPECT_EQ(outcome.StepsRun, AllSteps());
        ASSERT_EQ(outcome.Failures.size(), 1u);
        EXPECT_EQ(outcome.Failures[0].Step, c.Step);
        EXPECT_EQ(s.Window.Log, c.WindowLog);
        EXPECT_EQ(outcome.CommandCode, kNoFile);
        EXPECT_FALSE(outcome.Ended);
    }
}

// The message text lookup throws inside the check's try block before test_decimal runs, so wrong
// stays true: no message is shown, yet the store is still set to "." and the panel is launched
// once.
TEST(StartupTest, DecimalCheckThatFailsStillFixes)
{
    Startup s;
    s.Registry.PutText("Control Panel\\International", "sDecimal", ",");
    s.LoadText = [](std::int32_t n) {
        return n == 9006 ? std::nullopt : ui_text::LoadText(n, Language::Neutral);
    };
    s.Run("");
    EXPECT_TRUE(s.Messages.Shown.empty());
    EXPECT_EQ(s.Registry.TextOf("Control Panel\\International", "sDecimal"), ".");
    EXPECT_EQ(s.Launcher.Launched.size(), 1u);
}

TEST(StartupTest, UnattendedRunWithAutoCloseShowsTheTotalAndEnds)
{
    // The French literal is split after the hex escape because 'e' is a hex digit and would
    // otherwise be read as part of the escape.
    for (const auto& [language, expected] :
         {std::pair{Language::Neutral, std::string("Error(s) Found = 2")},
          std::pair{Language::French, std::string("Erreur(s) trouv\xC3\xA9"
                                                  "e(s) = 2")}}) {
        SCOPED_TRACE(expected);
        testing::TempFolder folder;
        const fs::path file = testing::FaultyCopy(folder.Path());
        Startup s;
        s.TextLanguage = language;
        s.SetOption("FermetureAutomatique", true);
        const StartupOutcome outcome = s.Run(file.string());

        EXPECT_EQ(outcome.CommandCode, kFileAlone);
        EXPECT_TRUE(outcome.Ended);
        // With auto-close the unattended run sets Ended, and RunStartup's loop stops before the
        // display step, so the expected names are all but the last.
        std::vector<std::string> withoutDisplay = AllSteps();
        withoutDisplay.pop_back();
        EXPECT_EQ(outcome.StepsRun, withoutDisplay);
        EXPECT_EQ(s.Messages.Shown, (std::vector<ShownMessage>{
                                        {expected, "Brevantix", settings::MessageIcon::None}}));
        // The window is minimised for the scan, set back, and never gets its tree.
        EXPECT_EQ(s.Window.Log,
                  (std::vector<std::string>{"boxes 100", "texts", "minimised", "normal", "end"}));
        // The folder log is compared with testing::FolderChanges for the same path, so the drive
        // and folder changes made for the file's location are checked.
        EXPECT_EQ(s.Folders.Log, testing::FolderChanges(file.string()));
        // The scan wrote its output before the program ended.
        EXPECT_TRUE(fs::exists(folder.Path() / "faulty_Modi.igs"));
        EXPECT_EQ(outcome.Record.FileName, "faulty.igs");
    }
}

// A file whose tally is empty but whose structure has an error (the first entry's P line count
// is 0): the total 0 does not stand alone, as the exit status calls the file faulty.
TEST(StartupTest, UnattendedTotalOfZeroTellsTheStructureErrors)
{
    for (const auto& [language, expected] :
         {std::pair{Language::Neutral, std::string("Error(s) Found = 0, 1 structure error(s)")},
          std::pair{Language::French, std::string("Erreur(s) trouv\xC3\xA9"
                                                  "e(s) = 0, 1 erreur(s) de structure")}}) {
        SCOPED_TRACE(expected);
        testing::TempFolder folder;
        const fs::path file = testing::CopyFixture("bracket.igs", folder.Path());
        std::string bytes = testing::ReadBytes(file);
        // "D      2" fills columns 73 to 80 of the second directory-entry line, so going back 72
        // reaches that line's first column, and 24 more reaches column 25.
        const std::size_t second = bytes.find("D      2");
        ASSERT_NE(second, std::string::npos);
        bytes.replace(second - 72 + 24, 8, "       0"); // columns 25-32 of that line
        testing::WriteBytes(file, bytes);
        Startup s;
        s.TextLanguage = language;
        s.SetOption("FermetureAutomatique", true);
        const StartupOutcome outcome = s.Run(file.string());
        // An exit status of 1 is the faults status, even though the tally total reads 0.
        EXPECT_EQ(outcome.ExitStatus, 1);
        ASSERT_EQ(s.Messages.Shown.size(), 1u);
        EXPECT_EQ(s.Messages.Shown[0].Text, expected);
    }
}

// Without auto-close the run goes on to the display step, which shows the scanned record; the
// fixture's record has 8 D lines.
TEST(StartupTest, UnattendedRunWithoutAutoCloseShowsTheFilesAnalysis)
{
    testing::TempFolder folder;
    const fs::path file = testing::CopyFixture("bracket.igs", folder.Path());
    Startup s;
    const StartupOutcome outcome = s.Run(file.string());
    EXPECT_FALSE(outcome.Ended);
    EXPECT_TRUE(s.Messages.Shown.empty());
    ASSERT_TRUE(s.Window.Shown);
    EXPECT_EQ(s.Window.Shown->FullPath, file.string());
    EXPECT_EQ(s.Window.Shown->DLineCount, 8);
    EXPECT_EQ(s.Window.Log, (std::vector<std::string>{"boxes 000", "texts", "minimised", "normal",
                                                      "tree bracket.igs"}));
}

TEST(StartupTest, CommandLineCasesOnRealFiles)
{
    testing::TempFolder folder;
    fs::create_directory(folder.Path() / "My Parts");
    const fs::path file = testing::CopyFixture("bracket.igs", folder.Path() / "My Parts");
    const std::string missing = (folder.Path() / "missing.igs").string();
    // Quoted, bare and trailing-space forms of the file all parse as kFileAlone; anything after
    // the file gives kFileAndWords; a missing path gives kNoFile, and its message strips the
    // quotes and the outer spaces, so "\"path\"  " is shown as "path".
    const struct
    {
        std::string CommandText;
        std::int16_t Code;
        bool Analysed;
        std::string Message; // "" for none
    } cases[] = {
        {"\"" + file.string() + "\"", kFileAlone, true, ""},
        {file.string(), kFileAlone, true, ""},
        {file.string() + "   ", kFileAlone, true, ""},
        {file.string() + " /x", kFileAndWords, false,
         "One file at a time: " + file.string() + " is followed by /x."},
        {file.string() + " " + file.string(), kFileAndWords, false,
         "One file at a time: " + file.string() + " is followed by " + file.string() + "."},
        {missing, kNoFile, false,
         missing + ": no such file.\r\nGive the path of an IGES file (.igs or .iges)."},
        {"\"" + missing + "\"  ", kNoFile, false,
         missing + ": no such file.\r\nGive the path of an IGES file (.igs or .iges)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.CommandText);
        Startup s;
        const StartupOutcome outcome = s.Run(c.CommandText);
        EXPECT_EQ(outcome.CommandCode, c.Code);
        ASSERT_TRUE(s.Window.Shown);
        EXPECT_EQ(s.Window.Shown->FileName, c.Analysed ? "bracket.igs" : "");
        // ParseCommandLine fills FilePath for both file codes, including when words follow, and
        // leaves it empty when no file exists.
        EXPECT_EQ(outcome.FilePath, c.Code == kNoFile ? "" : file.string());
        // A command line that names something, but not one file alone, is told why.
        if (c.Message.empty()) {
            EXPECT_TRUE(s.Messages.Shown.empty());
        } else {
            EXPECT_EQ(s.Messages.Shown,
                      (std::vector<ShownMessage>{
                          {c.Message, "Brevantix", settings::MessageIcon::Error}}));
        }
        EXPECT_FALSE(outcome.Ended);
        EXPECT_TRUE(outcome.Failures.empty());
    }
    // Spaces and quotes alone name nothing: no message. (Whether a blank name exists is the
    // system's answer, which differs between systems.)
    for (const std::string blank : {"  ", "\"\""}) {
        SCOPED_TRACE(blank);
        Startup s;
        s.Exists = [](const std::string&) { return false; };
        const StartupOutcome outcome = s.Run(blank);
        EXPECT_EQ(outcome.CommandCode, kNoFile);
        EXPECT_TRUE(s.Messages.Shown.empty());
        EXPECT_FALSE(outcome.CommandLineRefused);
    }
}

// With the auto-close option nobody is there to read an empty window: after the message the
// program ends with the status of a file that could not be analysed.
TEST(StartupTest, CommandLineWithoutOneFileEndsTheUnattendedRun)
{
    testing::TempFolder folder;
    const fs::path file = testing::CopyFixture("bracket.igs", folder.Path());
    // One command names a missing file (kNoFile) and one names the file twice (kFileAndWords);
    // both are refused, so with auto-close the run ends with kExitNotAnalysed before any scan.
    for (const std::string& command :
         {(folder.Path() / "missing.igs").string(), file.string() + " " + file.string()}) {
        SCOPED_TRACE(command);
        Startup s;
        s.TextLanguage = Language::French;
        s.SetOption("FermetureAutomatique", true);
        const StartupOutcome outcome = s.Run(command);
        EXPECT_TRUE(outcome.Ended);
        EXPECT_EQ(outcome.ExitStatus, kExitNotAnalysed);
        ASSERT_EQ(s.Messages.Shown.size(), 1u);
        EXPECT_EQ(s.Messages.Shown[0].Icon, settings::MessageIcon::Error);
        // A command without a space is the missing-file case, whose French text differs from the
        // one-file-at-a-time text.
        EXPECT_NE(s.Messages.Shown[0].Text.find(command.find(' ') == std::string::npos
                                                    ? "fichier introuvable"
                                                    : "Un seul fichier"),
                  std::string::npos);
        // The log has no "minimised" or "normal" because the refused command line ends the program
        // before the window state changes.
        EXPECT_EQ(s.Window.Log, (std::vector<std::string>{"boxes 100", "texts", "end"}));
        // The absence of a mended copy shows that no scan took place.
        EXPECT_FALSE(fs::exists(folder.Path() / "bracket_Modi.igs"));
    }
}

// The unattended run ends as brevantix-check would for the file: 0 sound, 1 faults, 2 not
// analysed (a folder, a scan that stopped early, a failure passed on).
TEST(StartupTest, UnattendedRunEndsWithTheFilesExitStatus)
{
    testing::TempFolder folder;
    const fs::path sound = testing::CopyFixture("bracket.igs", folder.Path());
    const fs::path faulty = testing::FaultyCopy(folder.Path());
    fs::create_directory(folder.Path() / "folder.igs");
    // A sequence number beyond 32 bits stops the scan.
    std::string stoppedBytes = testing::ReadBytes(sound);
    // Eleven nines exceed 4294967295, the largest unsigned 32-bit value, which is what stops the
    // scan on the first card.
    stoppedBytes.replace(72, 8, "S99999999999"); // the first card's columns 73 to 80
    const fs::path stopped = folder.Path() / "stopped.igs";
    testing::WriteBytes(stopped, stoppedBytes);
    const fs::path blocked = testing::CopyFixture("bracket.igs", folder.Path(), "blocked.igs");
    // A folder with the mended copy's name blocks that copy from being written, so the scan passes
    // a failure on.
    fs::create_directory(folder.Path() / "blocked_Modi.igs");
    const struct
    {
        const char* Name;
        fs::path Path;
        int Status;
    } cases[] = {
        {"sound", sound, kExitSound},
        {"faults", faulty, kExitFaults},
        {"a folder", folder.Path() / "folder.igs", kExitNotAnalysed},
        {"stopped early", stopped, kExitNotAnalysed},
        {"a failure passed on", blocked, kExitNotAnalysed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // ExitStatus is set before the auto-close check, so both settings give the same status;
        // only Ended depends on the option.
        for (const bool autoClose : {true, false}) {
            Startup s;
            s.SetOption("FermetureAutomatique", autoClose);
            const StartupOutcome outcome = s.Run(c.Path.string());
            EXPECT_EQ(outcome.Ended, autoClose);
            EXPECT_EQ(outcome.ExitStatus, c.Status);
            EXPECT_EQ(outcome.AnalysedPath, c.Path.string());
        }
    }
}

// "sub" plus the bare name has a folder part and is not rooted, so it is made absolute before the
// folder change; otherwise the scan would look for sub/sub/bracket.igs.
TEST(StartupTest, RelativePathInASubFolderIsStillFound)
{
    testing::TempFolder folder;
    fs::create_directory(folder.Path() / "sub");
    testing::CopyFixture("bracket.igs", folder.Path() / "sub");
    testing::CurrentFolder here(folder.Path());
    Startup s;
    s.SystemFolders = MakeSystemFolders();
    const std::string relative = std::string("sub") + kNativePathRules.Separator + "bracket.igs";
    const fs::path before = fs::current_path();
    const StartupOutcome outcome = s.Run(relative);
    EXPECT_EQ(outcome.CommandCode, kFileAlone);
    // The comparison uses the canonical form so that a temporary folder reached through a link
    // still matches the current path.
    EXPECT_EQ(fs::current_path(), fs::canonical(folder.Path() / "sub"));
    ASSERT_TRUE(s.Window.Shown);
    EXPECT_EQ(s.Window.Shown->DLineCount, 8);
    EXPECT_EQ(s.Window.Shown->FullPath, (before / "sub" / "bracket.igs").string());
    EXPECT_TRUE(outcome.Failures.empty());
}

// A bare name has neither a drive nor a folder part, so no change is asked of the folders and the
// relative path goes to the scan unchanged.
TEST(StartupTest, BareNameLeavesTheFolderAndKeepsThePath)
{
    testing::TempFolder folder;
    testing::CopyFixture("bracket.igs", folder.Path());
    testing::CurrentFolder here(folder.Path());
    Startup s;
    s.Run("bracket.igs");
    EXPECT_TRUE(s.Folders.Log.empty());
    ASSERT_TRUE(s.Window.Shown);
    EXPECT_EQ(s.Window.Shown->FullPath, "bracket.igs");
}

// Each failed drive or folder change is recorded with run.Fail under "unattended run", and the
// scan and the display still go ahead.
TEST(StartupTest, FolderThatCantBeEnteredIsRecordedAndTheRunGoesOn)
{
    testing::TempFolder folder;
    const fs::path file = testing::CopyFixture("bracket.igs", folder.Path());
    Startup s;
    s.Folders.FailChanges = true;
    const StartupOutcome outcome = s.Run(file.string());
    // The folder, and on Windows the drive before it.
    ASSERT_EQ(outcome.Failures.size(), testing::FolderChanges(file.string()).size());
    for (const auto& failure : outcome.Failures)
        EXPECT_EQ(failure.Step, "unattended run");
    ASSERT_TRUE(s.Window.Shown);
    EXPECT_EQ(s.Window.Shown->FileName, "bracket.igs");
}

// With Windows rules "D:data\\part.igs" splits into drive "D:" and folder "data\\"; the existence
// test accepts only that exact text, so it parses as one file alone, and only the order of the two
// folder calls is checked here.
TEST(StartupTest, WindowsDrivePartIsChangedBeforeTheFolder)
{
    Startup s;
    s.Exists = [](const std::string& name) { return name == "D:data\\part.igs"; };
    StartupContext context{
        s.State,           s.Options, s.Registry, s.Messages,
        s.Launcher,        s.Window,  s.Folders,  testing::Table(Language::Neutral),
        "D:data\\part.igs"};
    context.Exists = s.Exists;
    context.Rules = kWindowsPathRules;
    RunStartup(context);
    // A path relative to the drive's folder is made absolute first.
    EXPECT_EQ(s.Folders.Log, (std::vector<std::string>{"drive D:", "folder data\\"}));
}

// Failed() brings the error-icon message first; with no record returned, analysable stays true, so
// the auto-close total still follows, the record stays default and no status is set.
TEST(StartupTest, ScanThatPassesAFailureOnIsToldBeforeTheTotal)
{
    testing::TempFolder folder;
    const fs::path file = testing::CopyFixture("bracket.igs", folder.Path());
    // The mended copy can't be created where a folder of its name stands.
    fs::create_directory(folder.Path() / "bracket_Modi.igs");
    Startup s;
    s.SetOption("FermetureAutomatique", true);
    const StartupOutcome outcome = s.Run(file.string());
    EXPECT_TRUE(outcome.Ended);
    EXPECT_EQ(outcome.Record, engine::AnalysisResult{});
    ASSERT_EQ(s.Messages.Shown.size(), 2u);
    EXPECT_EQ(s.Messages.Shown[0].Icon, settings::MessageIcon::Error);
    EXPECT_NE(s.Messages.Shown[0].Text.find(file.string()), std::string::npos);
    EXPECT_NE(s.Messages.Shown[0].Text.find("bracket_Modi.igs"), std::string::npos);
    EXPECT_EQ(s.Messages.Shown[1].Text, "Error(s) Found = 0");
    EXPECT_FALSE(outcome.Status);
}

// A folder or a device named on the command line: nothing is read, and a message says that it is
// not a file that can be analysed instead of passing it off as a file without faults. With
// OptAutoClose the program then ends; without it the window opens on the empty analysis.
TEST(StartupTest, UnattendedRunOnSomethingThatIsNotAFile)
{
    // A folder or a device returns a record that did not go ahead, so Status is set with WentAhead
    // false and the not-a-file message takes the place of the auto-close total.
    testing::TempFolder folder;
    fs::create_directory(folder.Path() / "parts.igs");
    const std::string folderPath = (folder.Path() / "parts.igs").string();
    struct Case
    {
        const char* Name;
        std::string Path;
        Language TextLanguage;
        bool AutoClose;
        std::string Message;
    };
    std::vector<Case> cases = {
        {"a folder, auto-close", folderPath, Language::Neutral, true,
         folderPath + " is not a file that can be analysed.\r\n"
                      "Give the path of an IGES file (.igs or .iges)."},
        {"a folder, French", folderPath, Language::French, true,
         folderPath + " n'est pas un fichier qui peut \xC3\xAAtre analys\xC3\xA9.\r\n"
                      "Indiquez le chemin d'un fichier IGES (.igs ou .iges)."},
        {"a folder, window opens", folderPath, Language::Neutral, false,
         folderPath + " is not a file that can be analysed.\r\n"
                      "Give the path of an IGES file (.igs or .iges)."},
    };
#ifndef _WIN32
    cases.push_back({"a device", "/dev/null", Language::Neutral, true,
                     "/dev/null is not a file that can be analysed.\r\n"
                     "Give the path of an IGES file (.igs or .iges)."});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Startup s;
        s.TextLanguage = c.TextLanguage;
        s.SetOption("FermetureAutomatique", c.AutoClose);
        // Counts of an earlier analysis, which a scan that reads nothing leaves in the tally.
        s.State.Tally(engine::ErrorSlot::Total).Found = 5;
        const StartupOutcome outcome = s.Run(c.Path);

        EXPECT_EQ(outcome.CommandCode, kFileAlone);
        EXPECT_EQ(s.Messages.Shown, (std::vector<ShownMessage>{
                                        {c.Message, "Brevantix", settings::MessageIcon::Error}}));
        EXPECT_EQ(outcome.Ended, c.AutoClose);
        EXPECT_EQ(outcome.Record, engine::AnalysisResult{});
        ASSERT_EQ(outcome.Failures.size(), 1u);
        EXPECT_EQ(outcome.Failures[0].Step, "unattended run");
        ASSERT_TRUE(outcome.Status);
        EXPECT_FALSE(outcome.Status->WentAhead);
        EXPECT_EQ(outcome.Status->Path, c.Path);
        std::vector<std::string> log = {"boxes " + std::string(c.AutoClose ? "1" : "0") + "00",
                                        "texts", "minimised", "normal"};
        // Without auto-close the display step runs and shows the default record, logged as "tree
        // ".
        log.push_back(c.AutoClose ? "end" : "tree ");
        EXPECT_EQ(s.Window.Log, log);
    }
}

// Without auto-close the faulty copy yields a status whose line names the file, its 2 errors and
// the mended copy; an empty command line runs no scan and leaves Status unset.
TEST(StartupTest, StatusOfTheUnattendedRun)
{
    testing::TempFolder folder;
    const fs::path file = testing::FaultyCopy(folder.Path());
    Startup s;
    const StartupOutcome outcome = s.Run(file.string());
    ASSERT_TRUE(outcome.Status);
    EXPECT_EQ(outcome.Status->Path, file.string());
    EXPECT_EQ(report::StatusLine(*outcome.Status, testing::Table(Language::Neutral),
                                 report::NameAsItStands),
              "faulty.igs: 2 error(s) found, mended copy kept as faulty_Modi.igs");

    // Nothing analysed, nothing to tell.
    Startup none;
    EXPECT_FALSE(none.Run("").Status);
}

// The total is written as plain decimal digits without grouping, so 1234567 appears as is, and
// structure text is appended after ", " only when it is non-empty.
TEST(AutoCloseMessageTest, TextEqualsTotal)
{
    EXPECT_EQ(AutoCloseMessage("Error(s) Found", 3), "Error(s) Found = 3");
    EXPECT_EQ(AutoCloseMessage("Error(s) Found", 0), "Error(s) Found = 0");
    EXPECT_EQ(AutoCloseMessage("Error(s) Found", 1234567), "Error(s) Found = 1234567");
    EXPECT_EQ(AutoCloseMessage("Error(s) Found", 0, "50 structure error(s)"),
              "Error(s) Found = 0, 50 structure error(s)");
}

} // namespace
} // namespace app
