#pragma once

// The system's own modal windows for the main window: message boxes (MessageBoxW) and the
// common file dialogs (GetOpenFileNameW, GetSaveFileNameW). Texts are UTF-8, paths in the code
// page of the engine's file calls (see wide_text.h).

#include "app/file_dialogs.h"
#include "settings/interaction.h"

#include <windows.h>

namespace win32 {

// A message box owned by the window that `owner` answers at the time it is shown (none while
// the main window is hidden or not yet made): OK only, the error icon when asked.
class MessageBoxes final : public settings::MessageSink
{
  public:
    explicit MessageBoxes(const HWND* owner = nullptr) : m_owner(owner) {}
    void ShowMessage(const std::string& text, const std::string& caption,
                     settings::MessageIcon icon) override;

  private:
    const HWND* m_owner;
};

class CommonFileDialogs final : public app::FileDialogs
{
  public:
    explicit CommonFileDialogs(const HWND* owner) : m_owner(owner) {}
    std::optional<std::string> AskOpenFile(const std::vector<app::DialogFilter>& filters,
                                           const std::string& initialName) override;
    std::optional<std::string> AskSaveFile(const std::string& title,
                                           const std::vector<app::DialogFilter>& filters) override;
    std::optional<app::SaveChoice> AskSaveFileAs(const std::string& title,
                                                 const std::vector<app::DialogFilter>& filters,
                                                 const std::string& initialName) override;

  private:
    const HWND* m_owner;
};

// The filters in the form of the common dialogs: "description\0patterns\0...\0\0", several
// patterns separated by ";".
std::wstring CommonDialogFilterText(const std::vector<app::DialogFilter>& filters);

} // namespace win32
