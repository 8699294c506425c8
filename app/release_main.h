#pragma once

// ReleaseMain: the program's main window. A menu bar over a client area in which one of two
// views fills the whole space: the analysis (a splitter with the tree, TreeView1, on the left
// and the analysed file's lines, LineView, on the right) or the options frame (FrameOption with
// its three check boxes). Its construction runs the start-up sequence; closing it in any way
// ends the program, and stores the window's size and the splitter's place for the next start.
// The commands are a few lines each over the widget-free code of app_core.

#include "app/analysis_tree_view.h"
#include "app/file_dialogs.h"
#include "app/finding_order.h"
#include "app/line_index.h"
#include "app/startup.h"
#include "engine/io/disk.h"
#include "engine/record/analysis.h"
#include "report/analysis_messages.h"
#include "report/output.h"
#include "settings/interaction.h"
#include "settings/options.h"
#include "settings/registry_backend.h"
#include "ui_text/interface_texts.h"
#include "ui_text/widget_texts.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace ui_text {
class AboutWindow;
class TipWindow;
} // namespace ui_text

namespace app {

class FileLineView;
class RepairCompare;

// What the main window uses of the system. Each member left empty gets the system's own: the
// user's registry, Qt's message boxes and file dialogs, the platform's launcher, the process's
// folders, the string table in the user's language, FileExists.
struct DesktopServices
{
    std::unique_ptr<settings::RegistryBackend> Registry;
    std::unique_ptr<settings::MessageSink> Messages;
    std::unique_ptr<settings::Launcher> Launcher;
    std::unique_ptr<ProcessFolders> Folders;
    std::unique_ptr<FileDialogs> Dialogs;
    report::TextLookup LoadText;
    ExistenceTest Exists;
    // The disk that File > Save report as… writes through (not owned; the system's when null).
    engine::Disk* ReportDisk = nullptr;
};

class ReleaseMain final : public QMainWindow, private StartupWindow, private ui_text::TextTargets
{
    Q_OBJECT

  public:
    // Builds the window hidden and runs the start-up sequence on `commandText` (the program's
    // arguments joined by single spaces). Show the window afterwards unless HasEnded().
    explicit ReleaseMain(std::string commandText, DesktopServices services = {},
                         QWidget* parent = nullptr);
    ~ReleaseMain() override;

    // The program has ended (the unattended run closed it, or the window was closed).
    bool HasEnded() const { return m_ended; }
    const StartupOutcome& Startup() const { return m_startup; }

    // The exit status when the start-up ended the program (HasEnded() right after the
    // construction): that of the unattended run (StartupOutcome::ExitStatus); 0 otherwise.
    int ExitStatus() const;

    // Sets the caption to text 600 followed by " — " and the file's name (when the record has
    // one), empties TreeView1 and fills it from `result`, the tally and the entity names, and
    // empties the file's view. Each node stands on its own: one that can't be added is dropped.
    void ShowAnalysisTree(const engine::AnalysisResult& result, const engine::FindingList& findings,
                          const engine::FindingList& repairs) override;

    // What File > Open does once it has a path (also for a dropped file and File > Recent):
    // converts when OptConvertUnix is on, scans, and shows the new tree, its status line and the
    // file's first lines; a file that was read goes first in File > Recent. When the scan
    // passes a failure on, a message says what failed on which file and the tree and the status
    // line keep the previous analysis.
    void OpenFile(const std::string& path);

    // Puts the line of StatusLine for `status` in the status bar under the views (empty until
    // the first analysis).
    void ShowAnalysisStatus(const report::AnalysisStatus& status);

    // Lays the three views over the whole client area of `width` by `height`.
    void LayoutViews(int width, int height);

    // File > Save Configuration's first half: back to the analysis view, then the three boxes
    // into the options.
    void ApplyOptionBoxes();
    // The boxes into the options, for this run (each box does it as it is ticked).
    void TakeOptionBoxes();

    // The menu commands.
    void OpenCommand();              // mnuOpen
    void SaveTextCommand();          // mnuSave (never shown)
    void SaveConfigurationCommand(); // mnuConfig
    void ShowOptionsView();          // mnuOption
    void ShowAnalysisView();         // mnuVisuVersion
    void ShowAbout();                // mnuAbout
    // File > Save report as… (enabled while an analysis of a file that was read is shown): asks
    // for a name, then writes what brevantix-check prints for that file alone, its JSON line or
    // its text tree as the name's extension or the chosen filter says, in the user's language,
    // under a temporary name renamed over the old file. A failure is told in a message that
    // names the file and the system's answer; the old file is then as it was.
    void SaveReportCommand();
    // F8 and Shift+F8: the next (previous) finding in file order, going round at the end,
    // selected in the tree and shown in the file's view; the status bar says which of how many.
    void NextFindingCommand();
    void PreviousFindingCommand();
    // Ctrl+C in the tree: the selected finding as "file:line:column: code: message" (see
    // FindingReference), any other node's text as it stands, on the clipboard.
    void CopyNodeCommand();

    const engine::AnalysisState& State() const { return m_state; }
    const settings::Options& CurrentOptions() const { return m_options; }
    // The About window while it exists (hidden after start-up until first closed).
    ui_text::AboutWindow* About() const;
    ui_text::TipWindow* Tip() const;
    // The last file name chosen in the Open dialog.
    const std::string& LastFileName() const { return m_lastFileName; }
    // The files of File > Recent, the last one opened first (absolute paths).
    const std::vector<std::string>& RecentFiles() const { return m_recentFiles; }
    // The file whose lines the view shows: the analysed file, or its backup when the mended
    // copy took its name ("" when there is none). Findings name its lines.
    const std::string& LinesFile() const { return m_linesFile; }
    // The analysis on view as the console checker reports it; empty before the first.
    const std::optional<report::FileCheck>& ShownCheck() const { return m_shownCheck; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // StartupWindow
    void SetOptionBoxes(const std::array<int, settings::kOptionCount>& values) override;
    std::optional<std::string> ApplyInterfaceTexts() override;
    void SetWindowState(WindowState state) override;
    void EndProgram() override;
    // ui_text::TextTargets
    ui_text::TextTarget* Window(ui_text::TextWindow window) override;

    void CreateActions();
    void CreateMenus();
    void CreateViews();
    // Shows the lines of `path` (read with `rule`) in the file's view, from the first.
    void ShowFileLines(const std::string& path, LineEndRule rule);
    // A node chosen in the tree: a finding's line in the file's view and its place in the
    // status bar.
    void ShowNodeOfItem(QTreeWidgetItem* item);
    // The status line's word that a save went through.
    void SaySaved(const std::string& text);
    void GoToFinding(std::size_t position);
    // Whether the finding at `position` passes the findings' filter.
    bool FindingShown(std::size_t position) const;
    // Hides the findings that the severity buttons and the search box leave out.
    void ApplyFindingFilter();
    // Puts `path` first in File > Recent and stores the list.
    void RememberFile(const std::string& path);
    // Cleans File > Recent of files that are gone and lists the rest.
    void RefreshRecentMenu();
    // The analysis now on view, for File > Save report as…, which it enables or not.
    void KeepShownCheck(std::optional<report::FileCheck> check);
    QCheckBox* OptionBox(std::string_view name) const;
    std::optional<std::string> Text(std::int32_t number) const;
    // The one IGES file that a drag carries, or "".
    std::string DraggedIgesFile(const QMimeData* mime) const;

    DesktopServices m_services;
    engine::AnalysisState m_state;
    settings::Options m_options;
    StartupOutcome m_startup;
    bool m_ended = false;
    bool m_busy = false;
    std::atomic<bool> m_cancelScan{false}; // set to stop the scan under way
    bool m_closeAfterScan = false;
    bool m_settingBoxes = false; // the boxes are set from the options, not ticked
    std::string m_lastFileName;
    std::string m_linesFile;
    LineEndRule m_linesRule = LineEndRule::CarriageReturn;
    std::string m_mendedCopy; // the mended copy of the analysis on view ("" when none)
    std::vector<std::string> m_recentFiles;
    std::optional<report::FileCheck> m_shownCheck;
    FindingOrder m_findingOrder;
    QHash<QString, QTreeWidgetItem*> m_findingItems;
    // The splitter's place to take at the first layout of the client area, as a share of the
    // width (settings::kSplitterShareWhole) or else in pixels (0 when taken).
    int m_pendingShare = 0;
    int m_pendingSplitter = 0;
    TreeImages m_images;
    QIcon m_icon;

    QWidget* m_client = nullptr;
    QSplitter* m_splitter = nullptr;
    QTreeWidget* m_treeView = nullptr;
    FileLineView* m_lineView = nullptr;
    RepairCompare* m_repairCompare = nullptr;
    QGroupBox* m_frameOption = nullptr;
    QPlainTextEdit* m_textDos = nullptr;
    QLabel* m_statusLine = nullptr;
    QLabel* m_findingPosition = nullptr;
    QLabel* m_cursorPlace = nullptr;
    QToolButton* m_showErrors = nullptr;
    QToolButton* m_showWarnings = nullptr;
    QToolButton* m_showNotices = nullptr;
    QLineEdit* m_findingFilter = nullptr;

    QMenu* m_mnuFichier = nullptr;
    QMenu* m_mnuVisuOption = nullptr;
    QMenu* m_mnuRecent = nullptr;
    QAction* m_mnuOpen = nullptr;
    QAction* m_separator = nullptr;
    QAction* m_mnuSave = nullptr;
    QAction* m_mnuSaveReport = nullptr;
    QAction* m_mnuConfig = nullptr;
    QAction* m_mnuOpenMended = nullptr;
    QAction* m_mnuExit = nullptr;
    QAction* m_mnuOption = nullptr;
    QAction* m_mnuVisuVersion = nullptr;
    QAction* m_mnuAbout = nullptr;
    QAction* m_nextFinding = nullptr;
    QAction* m_previousFinding = nullptr;
    QAction* m_analyseAgain = nullptr;

    QPointer<ui_text::AboutWindow> m_about;
    std::unique_ptr<ui_text::TipWindow> m_tip;
    ui_text::WidgetTextTarget m_mainTarget;
    ui_text::WidgetTextTarget m_aboutTarget;
    ui_text::WidgetTextTarget m_tipTarget;
};

} // namespace app
