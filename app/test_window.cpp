/*
 * Builds a main window whose desktop services are test doubles, so tests can run it without a real
 * desktop. ScriptedDialogs hands out queued answers in order and records every question it is
 * asked. RecordingFolders only logs drive and folder changes and reports success. MakeTestWindow
 * moves each double into the DesktopServices handed to the window, and keeps a raw pointer to each
 * in TestWindow so tests can read and script them afterwards.
 */
#include "app/test_window.h"

namespace app::testing {

std::optional<std::string> ScriptedDialogs::AskOpenFile(const std::vector<DialogFilter>& filters,
                                                        const std::string& initialName)
{
    // The question is recorded before the queue is checked, so a test still sees the ask when the
    // script has run out and the dialog is cancelled.
    Questions.push_back({"", filters, initialName});
    if (Answers.empty())
        return std::nullopt;
    auto answer = Answers.front();
    Answers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedDialogs::AskSaveFile(const std::string& title,
                                                        const std::vector<DialogFilter>& filters)
{
    Questions.push_back({title, filters, ""});
    if (Answers.empty())
        return std::nullopt;
    auto answer = Answers.front();
    Answers.pop_front();
    return answer;
}

std::optional<SaveChoice> ScriptedDialogs::AskSaveFileAs(const std::string& title,
                                                         const std::vector<DialogFilter>& filters,
                                                         const std::string& initialName)
{
    Questions.push_back({title, filters, initialName});
    // Draws from its own queue, so save-as answers never use up those meant for AskOpenFile or
    // AskSaveFile.
    if (SaveAsAnswers.empty())
        return std::nullopt;
    auto answer = SaveAsAnswers.front();
    SaveAsAnswers.pop_front();
    return answer;
}

bool RecordingFolders::ChangeDrive(const std::string& drive)
{
    Log.push_back("drive " + drive);
    // Each call appends one log entry, in call order, and always succeeds.
    return true;
}

bool RecordingFolders::ChangeFolder(const std::string& folder)
{
    Log.push_back("folder " + folder);
    return true;
}

TestWindow MakeTestWindow(ui_text::Language language, const std::string& commandText,
                          const std::vector<StoredOption>& options,
                          std::unique_ptr<MemoryRegistry> registry, engine::Disk* reportDisk)
{
    TestWindow test;
    DesktopServices services;
    // Only a registry built here gets the decimal point; a supplied registry is used as given.
    if (!registry) {
        registry = std::make_unique<MemoryRegistry>();
        PutDecimalPoint(*registry);
    }
    for (const auto& option : options)
        registry->PutText("SOFTWARE\\Brevantix V1.00\\Settings", option.Name, option.Value);
    // Each raw view is taken before the move, because the unique_ptr is empty afterwards.
    test.Registry = registry.get();
    services.Registry = std::move(registry);
    auto messages = std::make_unique<RecordingMessages>();
    test.Messages = messages.get();
    services.Messages = std::move(messages);
    auto launcher = std::make_unique<RecordingLauncher>();
    test.Launcher = launcher.get();
    services.Launcher = std::move(launcher);
    auto dialogs = std::make_unique<ScriptedDialogs>();
    test.Dialogs = dialogs.get();
    services.Dialogs = std::move(dialogs);
    auto folders = std::make_unique<RecordingFolders>();
    test.Folders = folders.get();
    services.Folders = std::move(folders);
    services.LoadText = Table(language);
    services.ReportDisk = reportDisk;
    test.Window = std::make_unique<ReleaseMain>(commandText, std::move(services));
    return test;
}

} // namespace app::testing
