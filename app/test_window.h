#pragma once

// A main window over test doubles, for the widget tests and the screenshot tool: a registry in
// memory (decimal point already "."), recorded messages and launches, scripted file dialogs,
// folders that only record, and the string table in a chosen language.

#include "app/release_main.h"
#include "app/test_support.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app::testing {

class ScriptedDialogs final : public FileDialogs
{
  public:
    std::optional<std::string> AskOpenFile(const std::vector<DialogFilter>& filters,
                                           const std::string& initialName) override;
    std::optional<std::string> AskSaveFile(const std::string& title,
                                           const std::vector<DialogFilter>& filters) override;
    std::optional<SaveChoice> AskSaveFileAs(const std::string& title,
                                            const std::vector<DialogFilter>& filters,
                                            const std::string& initialName) override;

    // Answers in turn; nothing (cancel) when the script has run out.
    std::deque<std::optional<std::string>> Answers;
    // The answers of AskSaveFileAs, in turn, the same way.
    std::deque<std::optional<SaveChoice>> SaveAsAnswers;
    struct Asked
    {
        std::string Title; // "" for the Open dialog
        std::vector<DialogFilter> Filters;
        std::string InitialName;
    };
    std::vector<Asked> Questions;
};

class RecordingFolders final : public ProcessFolders
{
  public:
    bool ChangeDrive(const std::string& drive) override;
    bool ChangeFolder(const std::string& folder) override;
    std::string AbsolutePath(const std::string& path) override { return path; }
    std::vector<std::string> Log;
};

struct TestWindow
{
    // Raw views of the doubles that the window owns.
    MemoryRegistry* Registry = nullptr;
    RecordingMessages* Messages = nullptr;
    RecordingLauncher* Launcher = nullptr;
    ScriptedDialogs* Dialogs = nullptr;
    RecordingFolders* Folders = nullptr;
    std::unique_ptr<ReleaseMain> Window;
};

// Options stored before the start, by value name ("FermetureAutomatique", ...).
struct StoredOption
{
    std::string Name;
    std::string Value;
};

// `reportDisk`, when given, is the disk File > Save report as… writes through (it must outlive
// the window).
TestWindow MakeTestWindow(ui_text::Language language, const std::string& commandText = "",
                          const std::vector<StoredOption>& options = {},
                          std::unique_ptr<MemoryRegistry> registry = nullptr,
                          engine::Disk* reportDisk = nullptr);

} // namespace app::testing
