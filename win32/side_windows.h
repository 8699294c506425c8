#pragma once

// The About window (frmAbout) and the information window (frmTip) of the desktop program, as
// Win32 windows that take the interface texts through ui_text's TextTarget. Both are created
// hidden; the About window is shown without an owner and not modal, and destroys itself when
// closed (the main window makes it anew at the next request, and its load handler sets its
// caption and version line again).

#include "report/texts.h"
#include "ui_text/interface_texts.h"

#include <string>
#include <utility>
#include <vector>
#include <windows.h>

namespace win32 {

class SideWindow : public ui_text::TextTarget
{
  public:
    SideWindow(const SideWindow&) = delete;
    SideWindow& operator=(const SideWindow&) = delete;
    ~SideWindow() override;
    HWND Handle() const { return m_window; }
    void Show();
    bool SetControlText(std::string_view control, ui_text::TextRole role,
                        const std::string& text) override;

  protected:
    SideWindow() = default;
    // Makes the window with its labels; false when the system refuses.
    bool Create(HINSTANCE instance, const wchar_t* className, int width, int height);
    HWND AddLabel(const char* name, const std::wstring& text, int left, int top, int width,
                  int height, DWORD style = SS_LEFT);
    HWND Control(std::string_view name) const;
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window = nullptr;
    std::vector<std::pair<std::string, HWND>> m_controls;
    HFONT m_font = nullptr;
    HFONT m_titleFont = nullptr;
    HFONT m_fixedFont = nullptr;
};

class AboutWindow final : public SideWindow
{
  public:
    AboutWindow(HINSTANCE instance, report::TextLookup texts, HICON icon);
    // The load handler: caption (text 501, " ", the title) and version line (text 502).
    void Load();

  private:
    report::TextLookup m_texts;
};

class TipWindow final : public SideWindow
{
  public:
    TipWindow(HINSTANCE instance, HICON icon);
};

// "1.2.3", the program's version.
std::string ProgramVersionText();

} // namespace win32
