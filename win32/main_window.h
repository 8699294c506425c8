#pragma once

// MainWindow (ReleaseMain): the Windows desktop program's main window, a native Win32 window
// over app_core. A menu bar over a client area in which one of two views fills the space above
// the status bar: the analysis (the common TreeView TreeView1 with its ImageList on the left,
// the analysed file's lines in a virtual list view beside it) or the options frame (FrameOption
// with its check boxes). Its construction runs the start-up sequence of app_core; closing it in
// any way ends the program, and keeps the window's size and the tree's width for the next start.
// The commands are a few lines each over the widget-free code of app_core and report.

#include "app/file_dialogs.h"
#include "app/finding_order.h"
#include "app/line_index.h"
#include "app/startup.h"
#include "engine/record/analysis.h"
#include "report/analysis_messages.h"
#include "report/analysis_tree.h"
#include "report/output.h"
#include "settings/interaction.h"
#include "settings/options.h"
#include "settings/registry_backend.h"
#include "ui_text/interface_texts.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>
// The system headers after windows.h, which they need.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

namespace win32 {

class AboutWindow;
class LineView;
class TipWindow;

// What the main window uses of the system. Each member left empty gets the system's own: the
// user's registry, message boxes, the common file dialogs, the platform's launcher, the
// process's folders, the string table in the user's language.
struct Services
{
    std::unique_ptr<settings::RegistryBackend> Registry;
    std::unique_ptr<settings::MessageSink> Messages;
    std::unique_ptr<settings::Launcher> Launcher;
    std::unique_ptr<app::ProcessFolders> Folders;
    std::unique_ptr<app::FileDialogs> Dialogs;
    report::TextLookup LoadText;
};

class MainWindow final : private app::StartupWindow, private ui_text::TextTargets
{
  public:
    // Makes the window hidden and runs the start-up sequence on `commandText` (the program's
    // arguments as one text, in the code page of the file calls). Show it afterwards with Show()
    // unless HasEnded().
    MainWindow(HINSTANCE instance, std::string commandText, Services services = {});
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Shows the window as the program starts it (`show` as WinMain was given it).
    void Show(int show = SW_SHOWNORMAL);
    bool HasEnded() const { return m_ended; }
    // The exit status when the start-up ended the program: that of the unattended run.
    int ExitStatus() const;
    const app::StartupOutcome& Startup() const { return m_startup; }

    HWND Handle() const { return m_window; }
    HWND Tree() const { return m_tree; }
    HWND Lines() const;
    HWND StatusBar() const { return m_status; }
    HWND OptionFrame() const { return m_frame; }
    HWND OptionBox(std::string_view name) const;
    HACCEL Accelerators() const { return m_accelerators; }
    const settings::Options& CurrentOptions() const { return m_options; }
    const std::vector<std::string>& RecentFiles() const { return m_recentFiles; }
    // The About window while it exists.
    HWND About() const;
    // The text the last Ctrl+C put on the clipboard.
    const std::wstring& CopiedText() const { return m_copied; }

    // What File > Open does once it has a path: converts when OptConvertUnix is on, scans, and
    // shows the new tree, its status line and the file's lines; a file that was read goes first
    // in File > Recent. When the scan passes a failure on, a message says what failed on which
    // file, and the previous analysis stays on view.
    void OpenFile(const std::string& path);
    // The menu commands.
    void OpenCommand();
    void SaveReportCommand();
    void SaveConfigurationCommand();
    void ShowOptionsView();
    void ShowAnalysisView();
    void ShowAbout();
    void NextFindingCommand();
    void PreviousFindingCommand();
    void CopyNodeCommand();

    // Lays the views over the client area of `width` by `height` (the status bar at its foot).
    void LayoutViews(int width, int height);

  private:
    // app::StartupWindow
    void SetOptionBoxes(const std::array<int, settings::kOptionCount>& values) override;
    std::optional<std::string> ApplyInterfaceTexts() override;
    void SetWindowState(app::WindowState state) override;
    void ShowAnalysisTree(const engine::AnalysisResult& result, const engine::FindingList& findings,
                          const engine::FindingList& repairs) override;
    void EndProgram() override;
    // ui_text::TextTargets
    ui_text::TextTarget* Window(ui_text::TextWindow window) override;

    class MainTarget;
    friend class MainTarget;

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool Command(int id);
    void CreateMenus();
    void CreateViews();
    void CreateFonts();
    void ShowAnalysisStatus(const report::AnalysisStatus& status);
    void ShowFileLines(const std::string& path, app::LineEndRule rule);
    void ShowNodeOfItem(HTREEITEM item);
    void GoToFinding(std::size_t position);
    const report::TreeNode* NodeOfItem(HTREEITEM item) const;
    void RememberFile(const std::string& path);
    void RefreshRecentMenu();
    void KeepShownCheck(std::optional<report::FileCheck> check);
    void SaveLayout();
    std::optional<std::string> Text(std::int32_t number) const;
    int Scaled(int pixels) const;

    HINSTANCE m_instance;
    Services m_services;
    engine::AnalysisState m_state;
    settings::Options m_options;
    app::StartupOutcome m_startup;
    bool m_ended = false;
    bool m_busy = false;
    bool m_optionsView = false;
    std::string m_lastFileName;
    std::string m_linesFile;
    std::vector<std::string> m_recentFiles;
    std::optional<report::FileCheck> m_shownCheck;
    app::FindingOrder m_findingOrder;
    std::vector<report::TreeNode> m_nodes;
    std::unordered_map<std::string, HTREEITEM> m_items;
    std::wstring m_copied;
    std::wstring m_statusText;
    std::wstring m_positionText;
    int m_treeWidth = 0;
    UINT m_dpi = 96;

    HWND m_window = nullptr;
    HWND m_tree = nullptr;
    HWND m_status = nullptr;
    HWND m_frame = nullptr;
    HWND m_tooltips = nullptr;
    std::vector<std::pair<std::string, HWND>> m_boxes;
    std::unique_ptr<LineView> m_lineView;
    HIMAGELIST m_images = nullptr;
    HICON m_icon = nullptr;
    HICON m_smallIcon = nullptr;
    HFONT m_treeFont = nullptr;
    HFONT m_uiFont = nullptr;
    HMENU m_menuBar = nullptr;
    HMENU m_fileMenu = nullptr;
    HMENU m_optionsMenu = nullptr;
    HMENU m_recentMenu = nullptr;
    HACCEL m_accelerators = nullptr;

    std::unique_ptr<MainTarget> m_mainTarget;
    std::unique_ptr<AboutWindow> m_about;
    std::unique_ptr<TipWindow> m_tip;
};

// Runs the program's message loop until the main window has ended the program; answers the
// exit status for WinMain.
int RunMessageLoop(MainWindow& window);

// Pumps the thread's messages (with the main window's keys) until `done` answers true or
// `deadlineMs` milliseconds have gone by; answers `done()` at the end. For tests and for waits
// that must keep the windows alive.
bool PumpMessagesUntil(MainWindow& window, const std::function<bool()>& done, DWORD deadlineMs);

} // namespace win32
