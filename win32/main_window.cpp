/*
 * Builds and drives the program's main window. It holds menus and accelerators, a tree of analysis
 * results beside an owner-data view of the file's lines, option check boxes in a group box that
 * covers both in the options view, and a status bar. The constructor creates all of these, sizes
 * the window, then runs the start-up sequence with the window itself as the sequence's window
 * interface; MainTarget lets interface texts reach controls by their design names. Messages reach
 * Handle through Procedure, which finds the object in the window's user data, and menu and
 * accelerator ids end in Command. Opening a file analyses it on this thread, then rebuilds
 * m_nodes, the tree items, m_items, the status bar and the line view together.
 */
#include "win32/main_window.h"

#include "win32/line_view.h"
#include "win32/resource_ids.h"
#include "win32/side_windows.h"
#include "win32/system_dialogs.h"
#include "win32/wide_text.h"

#include "app/analysis_run.h"
#include "app/dialog_filters.h"
#include "app/report_saving.h"
#include "engine/base/text.h"
#include "engine/io/disk.h"
#include "report/file_report.h"
#include "report/problem_text.h"
#include "settings/desktop_state.h"
#include "settings/system_launcher.h"
#include "ui_text/texts.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <windowsx.h>

namespace win32 {
namespace {

constexpr const wchar_t* kMainClass = L"BrevantixMain";

// The window was laid out in twips; at 96 dots per inch 15 twips make one pixel.
constexpr int Px(int twips)
{
    // Division truncates: Px(8445) is 563, Px(3255) 217, Px(360) 24. Scaled then turns these
    // 96-dpi pixels into pixels at the window's DPI.
    return twips / 15;
}

// Numbers of interface texts, looked up through the LoadText service.
constexpr std::int32_t kAnalysisCaption = 600;
constexpr std::int32_t kRecentFilesMenu = 9117;
constexpr std::int32_t kConfigurationNotSavedText = 9125;
// The client area's width beside the tree's design width, for the file's lines: a card of 80
// columns with its line numbers.
constexpr int kLinesViewWidth = 620;
// The gap between the tree and the file's lines, which the mouse drags.
constexpr int kSplitterWidth = 5;

// Images of the tree: one icon per image of report::NodeImage, in its order. A node without an
// image names the index after them, which the list does not hold: the tree draws nothing there.
constexpr std::array<int, 5> kTreeIcons = {IDI_TREE_FILE, IDI_TREE_GROUP, IDI_TREE_TEXT,
                                           IDI_TREE_NO_FAULT, IDI_TREE_FAULTS};
constexpr int kNoImage = static_cast<int>(kTreeIcons.size());

// Supplies a system implementation only for each service still left empty, so services passed to
// the constructor are kept. Message boxes and dialogs get the address of m_window, which is still
// null when this runs, so they can read the handle through it once the window exists.
void FillDefaults(Services& services, const HWND* owner)
{
    if (!services.Registry)
        services.Registry = settings::MakeUserRegistry();
    if (!services.Messages)
        services.Messages = std::make_unique<MessageBoxes>(owner);
    if (!services.Launcher)
        services.Launcher = settings::MakeSystemLauncher();
    if (!services.Folders)
        services.Folders = app::MakeSystemFolders();
    if (!services.Dialogs)
        services.Dialogs = std::make_unique<CommonFileDialogs>(owner);
    if (!services.LoadText)
        services.LoadText = [](std::int32_t number) { return ui_text::LoadText(number); };
}

// The per-monitor DPI calls came with Windows 10 (1607); older Windows lacks them, and the
// program then works at the system's DPI. Looked up at run time so that the program starts there.
template <typename Function> Function UserCall(const char* name)
{
    // Null when user32 is not loaded or lacks the function; every caller then falls back to the
    // system-wide call.
    HMODULE user = ::GetModuleHandleW(L"user32.dll");
    return user != nullptr
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(user, name)))
               : nullptr;
}

UINT DpiOfWindow(HWND window)
{
    using GetDpi = UINT(WINAPI*)(HWND);
    // The lookup is done once per process and kept.
    static const auto getDpi = UserCall<GetDpi>("GetDpiForWindow");
    if (getDpi != nullptr && window != nullptr)
        return getDpi(window);
    // Without GetDpiForWindow, the screen's vertical DPI is used, or 96 if that reads as zero or
    // less.
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

void AdjustFrame(RECT& frame, DWORD style, DWORD exStyle, UINT dpi)
{
    using Adjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjust = UserCall<Adjust>("AdjustWindowRectExForDpi");
    if (adjust != nullptr)
        adjust(&frame, style, TRUE, exStyle, dpi);
    else
        ::AdjustWindowRectEx(&frame, style, TRUE, exStyle);
}

bool MessageFont(NONCLIENTMETRICSW& metrics, UINT dpi)
{
    using Metrics = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto forDpi = UserCall<Metrics>("SystemParametersInfoForDpi");
    // Fills the metrics at the given DPI where the system can, else at the system's DPI; false
    // when the call fails.
    if (forDpi != nullptr)
        return forDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi) != FALSE;
    return ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0) != FALSE;
}

std::string NameOfPath(std::string_view path)
{
    // A plain function, so it can be handed where a name-showing callback is taken, as
    // StartupContext::ShowName and StatusLine take it.
    return DisplayName(path);
}

bool SetMenuText(HMENU menu, UINT item, bool byPosition, const std::wstring& text)
{
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<wchar_t*>(text.c_str());
    // byPosition chooses whether item is a zero-based position or a command id.
    return ::SetMenuItemInfoW(menu, item, byPosition ? TRUE : FALSE, &info) != FALSE;
}

// A key shown after a command's caption, as Windows menus show them.
std::wstring WithKey(const std::string& caption, const wchar_t* key)
{
    // For example "Ouvrir" with L"Ctrl+O" gives L"Ouvrir\tCtrl+O"; the tab places the key at the
    // menu's right edge.
    return Utf8ToWide(caption) + L"\t" + key;
}

} // namespace

// The main window's controls by the names the interface texts use.
class MainWindow::MainTarget final : public ui_text::TextTarget
{
  public:
    // Holds a reference, so the target must not outlive the MainWindow that owns it through
    // m_mainTarget.
    explicit MainTarget(MainWindow& window) : m_window(window) {}

    bool SetControlText(std::string_view control, ui_text::TextRole role,
                        const std::string& text) override
    {
        MainWindow& w = m_window;
        // Tooltips go only to the option boxes, whose tools CreateViews registered with each box's
        // handle as uId; a tooltip for any other name is refused.
        if (role == ui_text::TextRole::Tooltip) {
            HWND box = w.OptionBox(control);
            if (box == nullptr || w.m_tooltips == nullptr)
                return false;
            std::wstring wide = Utf8ToWide(text);
            TOOLINFOW tool{};
            tool.cbSize = sizeof(tool);
            tool.hwnd = w.m_window;
            tool.uId = reinterpret_cast<UINT_PTR>(box);
            tool.lpszText = wide.data();
            ::SendMessageW(w.m_tooltips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
            return true;
        }
        const std::wstring wide = Utf8ToWide(text);
        // An empty name is the main window's own title.
        if (control.empty())
            return ::SetWindowTextW(w.m_window, wide.c_str()) != FALSE;
        // The two popups on the bar have no command id, so they are found by position: 0 for the
        // file menu and 1 for the options menu. The bar is redrawn to show the new caption.
        if (control == "mnuFichier" || control == "mnuVisuOption") {
            const bool done = SetMenuText(w.m_menuBar, control == "mnuFichier" ? 0 : 1, true, wide);
            ::DrawMenuBar(w.m_window);
            return done;
        }
        if (control == "mnuSave")
            return true; // never shown, so not built: its caption has nowhere to go
        const struct
        {
            std::string_view Name;
            UINT Id;
            const wchar_t* Key;
        } items[] = {
            {"mnuOpen", IDM_OPEN, L"Ctrl+O"},         {"mnuConfig", IDM_CONFIG, nullptr},
            {"mnuExit", IDM_EXIT, L"Alt+F4"},         {"mnuOption", IDM_OPTION, nullptr},
            {"mnuVisuVersion", IDM_ANALYSE, nullptr}, {"mnuAbout", IDM_ABOUT, nullptr},
        };
        // An item with a key gets the key appended after a tab, as the design texts have. Only
        // IDM_ABOUT sits on the bar itself, so only it needs the bar redrawn.
        for (const auto& item : items) {
            if (item.Name != control)
                continue;
            const bool done = SetMenuText(w.m_menuBar, item.Id, false,
                                          item.Key != nullptr ? WithKey(text, item.Key) : wide);
            if (item.Id == IDM_ABOUT)
                ::DrawMenuBar(w.m_window);
            return done;
        }
        // Any remaining name is the group box or a check box; an unknown name gives false.
        HWND target = control == "FrameOption" ? w.m_frame : w.OptionBox(control);
        return target != nullptr && ::SetWindowTextW(target, wide.c_str()) != FALSE;
    }

  private:
    MainWindow& m_window;
};

MainWindow::MainWindow(HINSTANCE instance, std::string commandText, Services services)
    : m_instance(instance), m_services(std::move(services))
{
    // Runs first, because everything below that loads icons, reads the registry or shows a message
    // uses the services.
    FillDefaults(m_services, &m_window);
    // The tree, list view, status bar and standard classes are registered before CreateViews makes
    // those controls.
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                  ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES |
                                      ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    m_icon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_BREVANTIX), IMAGE_ICON,
                                             32, 32, LR_DEFAULTCOLOR));
    m_smallIcon = static_cast<HICON>(::LoadImageW(
        instance, MAKEINTRESOURCEW(IDI_BREVANTIX), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
        ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // The class is registered once per module; a second MainWindow finds it and reuses its
    // procedure and icons.
    if (!::GetClassInfoExW(instance, kMainClass, &windowClass)) {
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = instance;
        windowClass.hIcon = m_icon;
        windowClass.hIconSm = m_smallIcon;
        windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kMainClass;
        ::RegisterClassExW(&windowClass);
    }
    // The menu bar must exist before the window, which takes it as its menu.
    CreateMenus();
    // this goes in as the creation parameter, and Procedure stores it at WM_NCCREATE so that
    // messages sent during creation already reach Handle. The window is made without a size;
    // SetWindowPos below gives it one.
    m_window =
        ::CreateWindowExW(WS_EX_ACCEPTFILES, kMainClass, L"Form1",
                          WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, nullptr, m_menuBar, instance, this);
    // Needs the window, since on systems with per-window DPI it reads that window's DPI.
    m_dpi = DpiOfWindow(m_window);
    if (m_dpi == 0)
        m_dpi = 96;
    // Fonts are made before the views, since CreateViews hands them to the controls.
    CreateFonts();
    CreateViews();

    // The design client area, 8445 by 8790 twips, above the status bar, with room for the
    // file's lines beside the tree; or the size the user left it at.
    const settings::WindowLayout layout = settings::LoadWindowLayout(*m_services.Registry);
    // The status bar's height, known only once CreateViews has made it, is added below the design
    // area.
    RECT status{};
    ::GetWindowRect(m_status, &status);
    // At 96 dpi the client area is 563+620 = 1183 by 586 pixels plus the status bar; at 192 dpi it
    // is 2366 by 1172 plus the bar.
    RECT frame{0, 0, Scaled(Px(8445) + kLinesViewWidth),
               Scaled(Px(8790)) + (status.bottom - status.top)};
    AdjustFrame(frame, WS_OVERLAPPEDWINDOW, WS_EX_ACCEPTFILES, m_dpi);
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    // A saved size is used only when both sides are non-zero; it is an outer size, so it does not
    // go through AdjustFrame.
    if (layout.Width != 0 && layout.Height != 0) {
        width = layout.Width;
        height = layout.Height;
    }
    // A saved splitter position of 0 means none was kept, so the tree takes its design width. The
    // SetWindowPos that follows sends WM_SIZE, which lays the controls out.
    m_treeWidth = layout.SplitterPosition != 0 ? layout.SplitterPosition : Scaled(Px(8445));
    ::SetWindowPos(m_window, nullptr, 0, 0, width, height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Read before the start-up result is handled, since RememberFile below adds to this list.
    m_recentFiles = settings::LoadRecentFiles(*m_services.Registry);
    // Made before RunStartup, because ApplyInterfaceTexts, a method of the window passed below as
    // *this, uses it.
    m_mainTarget = std::make_unique<MainTarget>(*this);

    // The sequence gets the shared state and options, every service, the window itself and the
    // command text, which is moved in.
    app::StartupContext context{m_state,
                                m_options,
                                *m_services.Registry,
                                *m_services.Messages,
                                *m_services.Launcher,
                                *this,
                                *m_services.Folders,
                                m_services.LoadText,
                                std::move(commandText)};
    context.ShowName = NameOfPath;
    m_startup = app::RunStartup(context);
    // After an unattended run that called EndProgram nothing is shown; otherwise a status from
    // start-up goes to the status bar.
    if (!m_ended && m_startup.Status) {
        const report::AnalysisStatus& analysis = *m_startup.Status;
        ShowAnalysisStatus(analysis);
        if (analysis.WentAhead) {
            // As in OpenFile, after a Replaced copy the lines come from the backup, the file as it
            // was read.
            ShowFileLines(analysis.Fate == engine::CopyFate::Replaced ? analysis.BackupPath
                                                                      : m_startup.AnalysedPath,
                          app::LineEndRuleOf(m_startup.Findings));
            RememberFile(m_startup.AnalysedPath);
        }
    }
    // Also runs when start-up checked nothing, which greys Save report.
    KeepShownCheck(m_startup.Check);
    RefreshRecentMenu();
}

MainWindow::~MainWindow()
{
    // The side windows and the line view go first, while the main window they belong with still
    // exists.
    m_about.reset();
    m_tip.reset();
    m_lineView.reset();
    // m_window is already null here if WM_NCDESTROY ran. Clearing the user data first sends the
    // messages of DestroyWindow to DefWindowProc rather than to this object being torn down.
    if (m_window != nullptr) {
        ::SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        ::DestroyWindow(m_window);
    }
    // The image list, fonts and icons are freed only after the controls that use them are gone.
    if (m_accelerators != nullptr)
        ::DestroyAcceleratorTable(m_accelerators);
    if (m_images != nullptr)
        ImageList_Destroy(m_images);
    for (HFONT font : {m_treeFont, m_uiFont}) {
        if (font != nullptr)
            ::DeleteObject(font);
    }
    for (HICON icon : {m_icon, m_smallIcon}) {
        if (icon != nullptr)
            ::DestroyIcon(icon);
    }
}

// MulDiv rounds to the nearest pixel: at 120 dpi Scaled(16) is 20, and at 144 dpi it is 24.
int MainWindow::Scaled(int pixels) const
{
    return ::MulDiv(pixels, static_cast<int>(m_dpi), 96);
}

// Empty when LoadText has no text for the number.
std::optional<std::string> MainWindow::Text(std::int32_t number) const
{
    return m_services.LoadText(number);
}

void MainWindow::CreateMenus()
{
    // Design texts; the interface texts replace them at start-up.
    m_fileMenu = ::CreatePopupMenu();
    ::AppendMenuW(m_fileMenu, MF_STRING, IDM_OPEN, L"&Ouvrir Fichier\tCtrl+O");
    // Position 1 of the file menu; SetMenuText and EnableMenuItem reach it by that position, so no
    // item may be inserted before it.
    m_recentMenu = ::CreatePopupMenu();
    ::AppendMenuW(m_fileMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(m_recentMenu),
                  L"Fichiers &r\u00e9cents");
    ::AppendMenuW(m_fileMenu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(m_fileMenu, MF_STRING | MF_GRAYED, IDM_SAVE_REPORT,
                  L"Enregistrer le rapport &sous\u2026\tCtrl+Shift+S");
    ::AppendMenuW(m_fileMenu, MF_STRING, IDM_CONFIG, L"Sauver &Config");
    ::AppendMenuW(m_fileMenu, MF_STRING, IDM_EXIT, L"&Fin\tAlt+F4");
    // The doubled ampersand shows one literal & in the design caption.
    m_optionsMenu = ::CreatePopupMenu();
    ::AppendMenuW(m_optionsMenu, MF_STRING, IDM_OPTION, L"&&Visu Option");
    ::AppendMenuW(m_optionsMenu, MF_STRING, IDM_ANALYSE, L"Voir &Analyse");
    m_menuBar = ::CreateMenu();
    ::AppendMenuW(m_menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(m_fileMenu), L"&Fichier");
    ::AppendMenuW(m_menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(m_optionsMenu), L"&Options");
    ::AppendMenuW(m_menuBar, MF_STRING, IDM_ABOUT, L"&About");

    // The keys without a menu item of their own (F8, Shift+F8, Ctrl+C and F5) still arrive as
    // WM_COMMAND with these ids, through Translate.
    ACCEL keys[] = {
        {FCONTROL | FVIRTKEY, 'O', IDM_OPEN},
        {FCONTROL | FSHIFT | FVIRTKEY, 'S', IDM_SAVE_REPORT},
        {FVIRTKEY, VK_F8, IDM_NEXT_FINDING},
        {FSHIFT | FVIRTKEY, VK_F8, IDM_PREVIOUS_FINDING},
        {FCONTROL | FVIRTKEY, 'C', IDM_COPY_NODE},
        {FVIRTKEY, VK_F5, IDM_ANALYSE_AGAIN},
        {FVIRTKEY, VK_F1, IDM_ABOUT},
    };
    m_accelerators = ::CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
}

// The tree font has a negative height, which sets the character height: 8.25 points at m_dpi, so
// MulDiv(825, 96, 7200) gives 11 pixels at 96 dpi. The interface font is the system's message font
// at the same DPI; if that cannot be read, m_uiFont stays null and the controls keep their own
// font.
void MainWindow::CreateFonts()
{
    // The tree writes in "Courier New", 8.25 points.
    m_treeFont =
        ::CreateFontW(-::MulDiv(825, static_cast<int>(m_dpi), 7200), 0, 0, 0, FW_NORMAL, FALSE,
                      FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      CLEARTYPE_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (MessageFont(metrics, m_dpi))
        m_uiFont = ::CreateFontIndirectW(&metrics.lfMessageFont);
}

void MainWindow::CreateViews()
{
    // Children start at size zero and, unless style has WS_VISIBLE, hidden; LayoutViews sizes
    // them.
    const auto child = [this](const wchar_t* className, DWORD style, int id, DWORD exStyle = 0) {
        return ::CreateWindowExW(exStyle, className, L"", WS_CHILD | style, 0, 0, 0, 0, m_window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), m_instance,
                                 nullptr);
    };
    // Skips a null control or a null font, as when the message font could not be read.
    const auto useFont = [](HWND control, HFONT font) {
        if (control != nullptr && font != nullptr)
            ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    };

    // The frame and boxes start hidden, so the window opens on the analysis view.
    m_frame = child(L"BUTTON", BS_GROUPBOX | WS_CLIPSIBLINGS, IDC_FRAME);
    ::SetWindowTextW(m_frame, L"Options");
    useFont(m_frame, m_uiFont);
    // One tooltip window serves all the option boxes.
    m_tooltips =
        ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                          WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, m_window, nullptr, m_instance, nullptr);
    // Top to bottom: CheckCopieFichier, CheckClose, CheckConvertUnix2Dos at their design places
    // in the frame, then the box to repair the structure.
    const struct
    {
        const char* Name;
        const wchar_t* DesignText;
        int Top;
    } boxes[] = {
        {"CheckCopieFichier", L"Copier Fichier", 360},
        {"CheckClose", L"Fermer Brevantix Automatiquement", 720},
        {"CheckConvertUnix2Dos", L"Conversion Unix vers DOS", 1080},
        {"CheckRepairStructure", L"R\u00e9parer la structure", 1440},
    };
    // Ids run up from IDC_CHECK_FIRST in the table's order. m_boxes keeps that order, which
    // LayoutViews uses to stack the boxes.
    int id = IDC_CHECK_FIRST;
    for (const auto& design : boxes) {
        HWND box = child(L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, id++);
        ::SetWindowTextW(box, design.DesignText);
        useFont(box, m_uiFont);
        m_boxes.emplace_back(design.Name, box);
        TOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        // TTF_IDISHWND makes uId the box's handle, the key MainTarget uses to update a tip.
        // TTF_SUBCLASS lets the tooltip watch the box's mouse messages itself.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = m_window;
        tool.uId = reinterpret_cast<UINT_PTR>(box);
        // An empty placeholder until the interface texts give each box its tip.
        tool.lpszText = const_cast<wchar_t*>(L"");
        ::SendMessageW(m_tooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }

    m_tree = child(WC_TREEVIEWW,
                   WS_VISIBLE | WS_TABSTOP | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT |
                       TVS_SHOWSELALWAYS | TVS_INFOTIP,
                   IDC_TREE, WS_EX_CLIENTEDGE);
    useFont(m_tree, m_treeFont);
    const int side = Scaled(16);
    // Five images in kTreeIcons order, so a node's image index is the icon's position there.
    m_images = ImageList_Create(side, side, ILC_COLOR32 | ILC_MASK, 5, 0);
    for (const int icon : kTreeIcons) {
        auto* image = static_cast<HICON>(::LoadImageW(m_instance, MAKEINTRESOURCEW(icon),
                                                      IMAGE_ICON, side, side, LR_DEFAULTCOLOR));
        // The image list keeps its own copy, so the loaded icon is destroyed at once.
        ImageList_AddIcon(m_images, image);
        if (image != nullptr)
            ::DestroyIcon(image);
    }
    ::SendMessageW(m_tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(m_images));

    // The line view shares the tree's fixed-pitch font.
    m_lineView = std::make_unique<LineView>(m_window, m_instance, IDC_LINES, m_treeFont);

    m_status = child(STATUSCLASSNAMEW, WS_VISIBLE | SBARS_SIZEGRIP, IDC_STATUS);
    useFont(m_status, m_uiFont);
}

HWND MainWindow::Lines() const
{
    return m_lineView ? m_lineView->Handle() : nullptr;
}

// A linear search by design name; nullptr for a name that no box has.
HWND MainWindow::OptionBox(std::string_view name) const
{
    for (const auto& [boxName, box] : m_boxes) {
        if (boxName == name)
            return box;
    }
    return nullptr;
}

HWND MainWindow::About() const
{
    return m_about ? m_about->Handle() : nullptr;
}

void MainWindow::Show(int show)
{
    // There is nothing to show once an unattended start-up has ended the program.
    if (m_ended || m_window == nullptr)
        return;
    ::ShowWindow(m_window, show);
    ::UpdateWindow(m_window);
    ::SetFocus(m_tree);
}

int MainWindow::ExitStatus() const
{
    // kExitSound unless the start-up sequence ended the program with its own status.
    return m_startup.Ended ? m_startup.ExitStatus : app::kExitSound;
}

void MainWindow::SetOptionBoxes(const std::array<int, settings::kOptionCount>& values)
{
    // values follows kOptionTable's order; a table entry with no box of that name is skipped.
    for (std::size_t i = 0; i < settings::kOptionTable.size(); ++i) {
        if (HWND box = OptionBox(settings::kOptionTable[i].checkBox))
            ::SendMessageW(box, BM_SETCHECK, values[i] != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

std::optional<std::string> MainWindow::ApplyInterfaceTexts()
{
    const std::optional<std::string> failure =
        ui_text::ApplyInterfaceTexts(*this, m_services.LoadText, m_state);
    // The recent-files popup has no id, so it is set by its position 1 in the file menu.
    if (const auto recent = Text(kRecentFilesMenu))
        SetMenuText(m_fileMenu, 1, true, Utf8ToWide(*recent));
    if (const auto saveReport = Text(app::kSaveReportMenuText))
        SetMenuText(m_fileMenu, IDM_SAVE_REPORT, false, WithKey(*saveReport, L"Ctrl+Shift+S"));
    // The boxes that the steps of the interface texts leave out (the structure repair's).
    for (const auto& entry : settings::kOptionTable) {
        // A box that some step already names got its texts there and is skipped.
        const bool applied =
            std::any_of(ui_text::kInterfaceTextSteps.begin(), ui_text::kInterfaceTextSteps.end(),
                        [&entry](const ui_text::InterfaceTextStep& step) {
                            return step.Control == entry.checkBox;
                        });
        if (applied)
            continue;
        if (const auto caption = Text(entry.captionText))
            m_mainTarget->SetControlText(entry.checkBox, ui_text::TextRole::Caption, *caption);
        if (const auto tip = Text(entry.tooltipText))
            m_mainTarget->SetControlText(entry.checkBox, ui_text::TextRole::Tooltip, *tip);
    }
    // The layout runs again so that each box widens to its new caption.
    LayoutViews(0, 0);
    // The extra texts are applied even when the main step reported a failure, which is then
    // returned.
    return failure;
}

// Hands the interface texts a target for each window. The About and Tip windows are created on
// first use, or again after their window was destroyed, and nullptr is returned when creation gave
// no handle.
ui_text::TextTarget* MainWindow::Window(ui_text::TextWindow window)
{
    switch (window) {
    case ui_text::TextWindow::ReleaseMain:
        return m_mainTarget.get();
    case ui_text::TextWindow::frmAbout:
        if (!m_about || m_about->Handle() == nullptr)
            m_about = std::make_unique<AboutWindow>(m_instance, m_services.LoadText, m_icon);
        return m_about->Handle() != nullptr ? m_about.get() : nullptr;
    case ui_text::TextWindow::frmTip:
        if (!m_tip || m_tip->Handle() == nullptr)
            m_tip = std::make_unique<TipWindow>(m_instance, m_icon);
        return m_tip->Handle() != nullptr ? m_tip.get() : nullptr;
    }
    return nullptr;
}

void MainWindow::SetWindowState(app::WindowState state)
{
    // A window that is not yet on the screen has no state to show: minimising it would show it.
    if (!::IsWindowVisible(m_window))
        return;
    ::ShowWindow(m_window, state == app::WindowState::Minimized ? SW_MINIMIZE : SW_RESTORE);
}

// m_ended makes Show and the constructor's remaining display steps do nothing.
void MainWindow::EndProgram()
{
    m_ended = true;
    m_about.reset();
    m_tip.reset();
}

void MainWindow::LayoutViews(int width, int height)
{
    // A size of 0 or less means the current client area, which is what callers outside WM_SIZE
    // pass.
    if (width <= 0 || height <= 0) {
        RECT client{};
        ::GetClientRect(m_window, &client);
        width = client.right;
        height = client.bottom;
    }
    ::SendMessageW(m_status, WM_SIZE, 0, 0);
    RECT status{};
    ::GetWindowRect(m_status, &status);
    const int viewHeight = std::max(0, height - static_cast<int>(status.bottom - status.top));
    // The first part ends 200 scaled pixels before the right edge; -1 carries the second part,
    // where finding positions go, to the edge.
    const int parts[] = {std::max(0, width - Scaled(200)), -1};
    ::SendMessageW(m_status, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));

    // The tree keeps its width; the file's lines take the rest, keeping at least a little.
    const int tree = std::clamp(m_treeWidth, 1, std::max(1, width - kSplitterWidth - 40));
    const int lines = std::max(0, width - tree - kSplitterWidth);
    // The count is a hint for the tree, lines, frame and each box. A failed step leaves moves
    // null, and every later move is then skipped.
    HDWP moves = ::BeginDeferWindowPos(3 + static_cast<int>(m_boxes.size()));
    const auto move = [&moves](HWND control, int left, int top, int w, int h) {
        if (moves != nullptr && control != nullptr)
            moves = ::DeferWindowPos(moves, control, nullptr, left, top, w, h,
                                     SWP_NOZORDER | SWP_NOACTIVATE);
    };
    move(m_tree, 0, 0, tree, viewHeight);
    move(Lines(), tree + kSplitterWidth, 0, lines, viewHeight);
    // The frame covers the whole view area, over the tree and the lines; only one of the two views
    // is visible at a time.
    move(m_frame, 0, 0, width, viewHeight);
    // The boxes keep their design places in the frame, widened where a caption needs it.
    HDC dc = ::GetDC(m_window);
    // The interface font is selected so that measured caption widths match what the boxes draw.
    HGDIOBJ old = m_uiFont != nullptr ? ::SelectObject(dc, m_uiFont) : nullptr;
    int top = 360;
    for (const auto& [name, box] : m_boxes) {
        wchar_t caption[512] = {};
        const int length = ::GetWindowTextW(box, caption, static_cast<int>(std::size(caption)));
        RECT needed{};
        ::DrawTextW(dc, caption, length, &needed, DT_CALCRECT | DT_SINGLELINE);
        const int boxWidth =
            std::max(Scaled(Px(3255)), static_cast<int>(needed.right) + Scaled(24));
        // Boxes start 24 design pixels down and 16 in, each one 24 below the last.
        move(box, Scaled(Px(240)), Scaled(Px(top)), boxWidth,
             std::max(Scaled(Px(255)), static_cast<int>(needed.bottom) + Scaled(4)));
        top += 360;
    }
    if (old != nullptr)
        ::SelectObject(dc, old);
    ::ReleaseDC(m_window, dc);
    if (moves != nullptr)
        ::EndDeferWindowPos(moves);
}

const report::TreeNode* MainWindow::NodeOfItem(HTREEITEM item) const
{
    if (item == nullptr)
        return nullptr;
    TVITEMW data{};
    data.mask = TVIF_PARAM | TVIF_HANDLE;
    data.hItem = item;
    if (!::SendMessageW(m_tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data)))
        return nullptr;
    // lParam holds the index into m_nodes set when the item was inserted; an index outside the
    // current m_nodes gives nullptr.
    const auto index = static_cast<std::size_t>(data.lParam);
    return index < m_nodes.size() ? &m_nodes[index] : nullptr;
}

void MainWindow::ShowAnalysisTree(const engine::AnalysisResult& result,
                                  const engine::FindingList& findings,
                                  const engine::FindingList& repairs)
{
    // Without the caption text the title is left as it is.
    if (const auto caption = Text(kAnalysisCaption)) {
        std::string title = *caption;
        // The file's name goes through VisibleText before it enters the title.
        if (!result.FileName.empty())
            title += " \u2014 " + report::VisibleText(DisplayName(result.FileName));
        ::SetWindowTextW(m_window, Utf8ToWide(title).c_str());
    }
    // The previous file's lines are dropped here, and callers show the new file's lines
    // afterwards.
    m_lineView->SetFile({}, app::LineEndRule::CarriageReturn);
    m_linesFile.clear();
    m_positionText.clear();
    ::SendMessageW(m_status, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(L""));

    ::SendMessageW(m_tree, WM_SETREDRAW, FALSE, 0);
    // Item handles die with the deleted items, so the key map is emptied with them.
    m_items.clear();
    ::SendMessageW(m_tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    // A child finds its parent only among items inserted before it, so a parent listed after its
    // child leaves that child out.
    m_nodes = report::BuildAnalysisTree(result, m_state, m_services.LoadText, &findings,
                                        report::WordFindingsWith(m_services.LoadText), &repairs,
                                        report::WordRepairsWith(m_services.LoadText));
    std::vector<report::TreeNode> shownFindings;
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        const report::TreeNode& node = m_nodes[i];
        HTREEITEM parent = TVI_ROOT;
        if (!node.ParentKey.empty()) {
            const auto found = m_items.find(node.ParentKey);
            // A node whose parent is missing is dropped, and its children with it.
            if (found == m_items.end())
                continue;
            parent = found->second;
        }
        std::wstring text = Utf8ToWide(node.Text);
        // NodeImage values count from 1 in the list: a value of 1 takes the first icon.
        const int image =
            node.Image == report::NodeImage::None ? kNoImage : static_cast<int>(node.Image) - 1;
        TVINSERTSTRUCTW insert{};
        insert.hParent = parent;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
        insert.item.pszText = text.data();
        insert.item.iImage = image;
        insert.item.iSelectedImage = image;
        // The node's index, which NodeOfItem reads back.
        insert.item.lParam = static_cast<LPARAM>(i);
        auto* item = reinterpret_cast<HTREEITEM>(
            ::SendMessageW(m_tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
        // A failed insert records no key, so the node's children are dropped too.
        if (item == nullptr)
            continue;
        // emplace keeps the first handle when two nodes share a key, so children attach under the
        // first.
        m_items.emplace(node.Key, item);
        // F8 goes from finding to finding; a repair's node shows its line but is not a finding.
        if (node.Finding && !node.Finding->Code.starts_with("repaired-"))
            shownFindings.push_back(node);
    }
    ::SendMessageW(m_tree, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(m_tree, nullptr, TRUE);
    // Built from the findings that reached the tree, so F8 never leads to a node that is not
    // there.
    m_findingOrder = app::FindingOrder(shownFindings);
}

void MainWindow::ShowFileLines(const std::string& path, app::LineEndRule rule)
{
    // Kept for CopyNodeCommand, which names this file in a finding's reference.
    m_linesFile = path;
    m_lineView->SetFile(path, rule);
}

void MainWindow::ShowAnalysisStatus(const report::AnalysisStatus& status)
{
    // Kept in a member; an absent status line shows as an empty first part.
    m_statusText =
        Utf8ToWide(report::StatusLine(status, m_services.LoadText, NameOfPath).value_or(""));
    ::SendMessageW(m_status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(m_statusText.c_str()));
}

void MainWindow::ShowNodeOfItem(HTREEITEM item)
{
    const report::TreeNode* node = NodeOfItem(item);
    // Part 1 is cleared for any node that is not a finding.
    m_positionText.clear();
    if (node != nullptr && node->Finding) {
        // ShowLine waits for the index if it has not reached the line yet.
        m_lineView->ShowLine(node->Finding->Line);
        if (const auto position = m_findingOrder.PositionOf(node->Key)) {
            m_positionText = Utf8ToWide(
                app::FindingPositionText(*position, m_findingOrder.Size(), m_services.LoadText)
                    .value_or(""));
        }
    }
    ::SendMessageW(m_status, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(m_positionText.c_str()));
}

void MainWindow::GoToFinding(std::size_t position)
{
    // A finding whose node is not in the tree does nothing.
    const auto found = m_items.find(m_findingOrder.At(position).Key);
    if (found == m_items.end())
        return;
    // F8 pressed in the options view brings the tree back first.
    ShowAnalysisView();
    const auto current =
        reinterpret_cast<HTREEITEM>(::SendMessageW(m_tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    ::SendMessageW(m_tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(found->second));
    ::SendMessageW(m_tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(found->second));
    // Selecting the item that already has the caret sends no TVN_SELCHANGED, so its line is shown
    // here directly.
    if (current == found->second)
        ShowNodeOfItem(found->second);
}

void MainWindow::NextFindingCommand()
{
    const auto current =
        reinterpret_cast<HTREEITEM>(::SendMessageW(m_tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    const report::TreeNode* node = NodeOfItem(current);
    // There is no position when the caret is on no item or on a node that is not a finding; Next
    // and Previous take that as their starting point.
    const auto from = node != nullptr ? m_findingOrder.PositionOf(node->Key) : std::nullopt;
    if (const auto next = m_findingOrder.Next(from))
        GoToFinding(*next);
}

void MainWindow::PreviousFindingCommand()
{
    const auto current =
        reinterpret_cast<HTREEITEM>(::SendMessageW(m_tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    const report::TreeNode* node = NodeOfItem(current);
    const auto from = node != nullptr ? m_findingOrder.PositionOf(node->Key) : std::nullopt;
    if (const auto previous = m_findingOrder.Previous(from))
        GoToFinding(*previous);
}

void MainWindow::CopyNodeCommand()
{
    const auto current =
        reinterpret_cast<HTREEITEM>(::SendMessageW(m_tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    const report::TreeNode* node = NodeOfItem(current);
    if (node == nullptr)
        return;
    // A finding copies as a reference naming the shown file; any other node copies its text.
    m_copied =
        Utf8ToWide(node->Finding ? app::FindingReference(DisplayName(m_linesFile), *node->Finding)
                                 : node->Text);
    // If the clipboard cannot be opened, nothing is copied.
    if (!::OpenClipboard(m_window))
        return;
    ::EmptyClipboard();
    // The count includes the terminator: "abc" takes 8 bytes.
    const std::size_t bytes = (m_copied.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* target = ::GlobalLock(memory)) {
            std::memcpy(target, m_copied.c_str(), bytes);
            ::GlobalUnlock(memory);
            // Once SetClipboardData succeeds the clipboard owns the memory; it is freed here only
            // on failure.
            if (::SetClipboardData(CF_UNICODETEXT, memory) == nullptr)
                ::GlobalFree(memory);
        } else {
            ::GlobalFree(memory);
        }
    }
    ::CloseClipboard();
}

void MainWindow::RememberFile(const std::string& path)
{
    if (path.empty())
        return;
    std::wstring wide = PathToWide(path);
    // 32768 characters hold the longest extended-length path. A failure (0), or a result that does
    // not fit, keeps the path as given.
    std::wstring absolute(32768, L'\0');
    const DWORD size = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(absolute.size()),
                                          absolute.data(), nullptr);
    if (size > 0 && size < absolute.size())
        wide.assign(absolute.c_str(), size);
    // Saved at once, not on exit.
    m_recentFiles = settings::WithRecentFile(m_recentFiles, WideToPath(wide));
    settings::SaveRecentFiles(*m_services.Registry, m_recentFiles);
    RefreshRecentMenu();
}

void MainWindow::RefreshRecentMenu()
{
    // Files that no longer exist are dropped, and the registry is written only if that changed the
    // list.
    const auto kept = settings::WithoutGoneFiles(m_recentFiles, app::FileExists);
    if (kept != m_recentFiles) {
        m_recentFiles = kept;
        settings::SaveRecentFiles(*m_services.Registry, m_recentFiles);
    }
    // The menu is emptied and rebuilt from m_recentFiles each time.
    while (::GetMenuItemCount(m_recentMenu) > 0)
        ::DeleteMenu(m_recentMenu, 0, MF_BYPOSITION);
    for (std::size_t i = 0; i < m_recentFiles.size(); ++i) {
        std::wstring shown = PathToWide(m_recentFiles[i]);
        std::wstring escaped;
        for (const wchar_t c : shown) {
            // A doubled & shows literally; otherwise in C:\A&B.txt the B would become a mnemonic.
            escaped.push_back(c);
            if (c == L'&')
                escaped.push_back(L'&');
        }
        // The first entry reads "&1 C:\A&&B.txt", with 1 as its access key. Its id is
        // IDM_RECENT_FIRST + 0, which Command maps back to the list.
        const std::wstring caption = L"&" + std::to_wstring(i + 1) + L" " + escaped;
        ::AppendMenuW(m_recentMenu, MF_STRING, IDM_RECENT_FIRST + i, caption.c_str());
    }
    ::EnableMenuItem(m_fileMenu, 1,
                     MF_BYPOSITION | (m_recentFiles.empty() ? MF_GRAYED : MF_ENABLED));
}

void MainWindow::KeepShownCheck(std::optional<report::FileCheck> check)
{
    m_shownCheck = std::move(check);
    // Save report is enabled only for a check that has an analysis tree, the same rule
    // SaveReportCommand applies.
    const bool enabled = m_shownCheck && report::HasAnalysisTree(*m_shownCheck);
    ::EnableMenuItem(m_fileMenu, IDM_SAVE_REPORT,
                     MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void MainWindow::OpenFile(const std::string& path)
{
    // A call made while an analysis runs is ignored.
    if (m_busy)
        return;
    m_busy = true;
    // The analysis runs on this thread, so the wait cursor shows while it blocks the window.
    HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
    engine::ScanOutcome outcome = app::AnalyseFile(path, m_options, m_state);
    ::SetCursor(previous);
    m_busy = false;
    // A failure after the reading comes with the record: the tree shows what the file holds,
    // the message what failed. Without a record the previous analysis stays on view.
    if (outcome.Result) {
        ShowAnalysisTree(*outcome.Result, outcome.Findings, outcome.Repairs);
        // The kept check follows the tree on view, so Save report writes what is on screen.
        KeepShownCheck(report::CheckOfScan(path, outcome, m_state));
    }
    // The message falls back to the problem's own text when ScanFailureMessage gives none.
    if (outcome.Failed()) {
        const auto message =
            report::ScanFailureMessage(path, outcome.Problem, m_services.LoadText, NameOfPath);
        m_services.Messages->ShowMessage(
            message.value_or(report::ProblemText(outcome.Problem, m_services.LoadText)),
            std::string(settings::kProgramTitle), settings::MessageIcon::Error);
    }
    // Without a record the status bar, too, keeps the previous analysis.
    if (!outcome.Result)
        return;
    ShowAnalysisStatus(report::StatusOfScan(path, outcome, m_state.ErrorTotal(),
                                            report::StructureErrorCount(outcome.Findings),
                                            report::RepairCount(outcome.Repairs)));
    if (engine::ScanWentAhead(outcome)) {
        // After a swap the findings name the lines of the backup, the file as it was read.
        ShowFileLines(outcome.Fate == engine::CopyFate::Replaced ? outcome.BackupPath : path,
                      app::LineEndRuleOf(outcome.Findings));
        // Only a scan that went ahead enters the recent files, under the path as opened rather
        // than the backup.
        RememberFile(path);
    }
}

void MainWindow::OpenCommand()
{
    // With no filters there is no dialog; an empty list returns at once.
    const auto filters = app::OpenDialogFilters(m_services.LoadText);
    if (filters.empty())
        return;
    // The last file name is offered as the dialog's starting point.
    const auto path = m_services.Dialogs->AskOpenFile(filters, m_lastFileName);
    if (!path || path->empty())
        return;
    m_lastFileName = *path;
    OpenFile(*path);
}

void MainWindow::SaveReportCommand()
{
    // The same rule as the menu item's enabling.
    if (!m_shownCheck || !report::HasAnalysisTree(*m_shownCheck))
        return;
    const auto title = Text(app::kSaveReportTitleText);
    const auto filters = app::ReportDialogFilters(m_services.LoadText);
    if (!title || filters.empty())
        return;
    const auto choice = m_services.Dialogs->AskSaveFileAs(
        *title, filters, app::ProposedReportName(m_shownCheck->Path));
    if (!choice || choice->Path.empty())
        return;
    // The report's form is chosen from the name and the filter that were picked; a non-empty
    // result is a message to show.
    const auto failure =
        app::SaveReport(engine::SystemDisk(), choice->Path, *m_shownCheck,
                        app::ChosenReportForm(choice->Path, choice->Filter, filters),
                        m_services.LoadText, NameOfPath);
    if (failure)
        m_services.Messages->ShowMessage(*failure, std::string(settings::kProgramTitle),
                                         settings::MessageIcon::Error);
}

void MainWindow::SaveConfigurationCommand()
{
    // Saving shows the analysis view again.
    ShowAnalysisView();
    std::array<int, settings::kOptionCount> values{};
    for (std::size_t i = 0; i < settings::kOptionTable.size(); ++i) {
        HWND box = OptionBox(settings::kOptionTable[i].checkBox);
        // Any state other than unchecked counts as 1.
        values[i] =
            box != nullptr && ::SendMessageW(box, BM_GETCHECK, 0, 0) != BST_UNCHECKED ? 1 : 0;
    }
    settings::TakeOptionBoxValues(m_options, values);
    // Success says nothing; a failure shows the message if its text exists.
    if (settings::SaveOptions(*m_services.Registry, m_options))
        return;
    if (const auto message = Text(kConfigurationNotSavedText))
        m_services.Messages->ShowMessage(*message, std::string(settings::kProgramTitle),
                                         settings::MessageIcon::Error);
}

void MainWindow::ShowOptionsView()
{
    // Read by WM_SETCURSOR and WM_LBUTTONDOWN, so the splitter works only in the analysis view.
    m_optionsView = true;
    ::ShowWindow(m_frame, SW_SHOW);
    for (const auto& entry : m_boxes)
        ::ShowWindow(entry.second, SW_SHOW);
    ::ShowWindow(m_tree, SW_HIDE);
    ::ShowWindow(Lines(), SW_HIDE);
}

void MainWindow::ShowAnalysisView()
{
    m_optionsView = false;
    ::ShowWindow(m_frame, SW_HIDE);
    for (const auto& entry : m_boxes)
        ::ShowWindow(entry.second, SW_HIDE);
    ::ShowWindow(m_tree, SW_SHOW);
    ::ShowWindow(Lines(), SW_SHOW);
}

void MainWindow::ShowAbout()
{
    // One About window at most; after it was closed it is made anew with its own load handler.
    if (!m_about || m_about->Handle() == nullptr)
        m_about = std::make_unique<AboutWindow>(m_instance, m_services.LoadText, m_icon);
    // Show brings up the one window, whether new or kept.
    m_about->Show();
}

void MainWindow::SaveLayout()
{
    // A window never shown, as in an unattended run, saves nothing.
    if (!::IsWindowVisible(m_window))
        return;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (!::GetWindowPlacement(m_window, &placement))
        return;
    const RECT& normal = placement.rcNormalPosition;
    // rcNormalPosition is the restored size, so a maximised or minimised window saves its normal
    // size; the last field is written as 0.
    settings::SaveWindowLayout(*m_services.Registry,
                               {static_cast<int>(normal.right - normal.left),
                                static_cast<int>(normal.bottom - normal.top), m_treeWidth, 0});
}

bool MainWindow::Command(int id)
{
    switch (id) {
    case IDM_OPEN:
        OpenCommand();
        return true;
    case IDM_SAVE_REPORT:
        SaveReportCommand();
        return true;
    case IDM_CONFIG:
        SaveConfigurationCommand();
        return true;
    case IDM_EXIT:
        ::PostMessageW(m_window, WM_CLOSE, 0, 0);
        return true;
    case IDM_OPTION:
        ShowOptionsView();
        return true;
    case IDM_ANALYSE:
        ShowAnalysisView();
        return true;
    case IDM_ABOUT:
        ShowAbout();
        return true;
    case IDM_NEXT_FINDING:
        NextFindingCommand();
        return true;
    case IDM_PREVIOUS_FINDING:
        PreviousFindingCommand();
        return true;
    case IDM_COPY_NODE:
        CopyNodeCommand();
        return true;
    case IDM_ANALYSE_AGAIN: {
        // F5 analyses again the file of the shown check or, when there is none, the last file
        // opened.
        const std::string path = m_shownCheck ? m_shownCheck->Path : m_lastFileName;
        if (!path.empty())
            OpenFile(path);
        return true;
    }
    default:
        // Ids from IDM_RECENT_FIRST map to entries of m_recentFiles; an id past the list's end
        // falls through to false.
        if (id >= IDM_RECENT_FIRST &&
            static_cast<std::size_t>(id - IDM_RECENT_FIRST) < m_recentFiles.size()) {
            // A copy, since OpenFile may rewrite m_recentFiles through RememberFile.
            const std::string path = m_recentFiles[static_cast<std::size_t>(id - IDM_RECENT_FIRST)];
            m_lastFileName = path;
            OpenFile(path);
            return true;
        }
        return false;
    }
}

LRESULT CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE carries the this pointer from CreateWindowExW; messages before it find no user
    // data and go to DefWindowProc.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* self = static_cast<MainWindow*>(create->lpCreateParams);
        // Set here so that handlers run during CreateWindowExW already see the handle.
        self->m_window = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Also the case after the destructor has cleared the user data.
    if (self == nullptr)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        // A WM_SIZE during creation comes before the status bar exists and is skipped.
        if (m_status != nullptr)
            LayoutViews(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_COMMAND:
        // Unknown ids go on to DefWindowProc.
        if (Command(LOWORD(wParam)))
            return 0;
        break;
    case WM_NOTIFY: {
        const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
        LRESULT result = 0;
        // The line view answers its own list's notifications first.
        if (m_lineView && m_lineView->OnNotify(header, result))
            return result;
        if (header.hwndFrom == m_tree) {
            // A selection change, a double click and Enter all show the selected node's line.
            if (header.code == TVN_SELCHANGEDW)
                ShowNodeOfItem(reinterpret_cast<const NMTREEVIEWW&>(header).itemNew.hItem);
            else if (header.code == NM_DBLCLK || header.code == NM_RETURN)
                ShowNodeOfItem(reinterpret_cast<HTREEITEM>(
                    ::SendMessageW(m_tree, TVM_GETNEXTITEM, TVGN_CARET, 0)));
        }
        break;
    }
    case WM_TIMER:
        if (wParam == LineView::kTimerId && m_lineView) {
            m_lineView->OnTimer();
            return 0;
        }
        break;
    case WM_SETCURSOR:
        // Only the main window's own client area, which the children leave uncovered at the
        // splitter gap, shows the sizing cursor; the children and the options view keep their own
        // cursors.
        if (reinterpret_cast<HWND>(wParam) == m_window && LOWORD(lParam) == HTCLIENT &&
            !m_optionsView) {
            ::SetCursor(::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_SIZEWE)));
            return TRUE;
        }
        break;
    // A press on the main window's own client area starts a drag. While the mouse is captured,
    // every WM_MOUSEMOVE comes here until the button is released.
    case WM_LBUTTONDOWN:
        // The gap between the tree and the lines is the splitter.
        if (!m_optionsView)
            ::SetCapture(m_window);
        return 0;
    case WM_MOUSEMOVE:
        if (::GetCapture() == m_window) {
            // The mouse x becomes the tree width, kept at least 1; LayoutViews clamps it further
            // to the window.
            m_treeWidth = std::max(1, static_cast<int>(GET_X_LPARAM(lParam)));
            LayoutViews(0, 0);
        }
        return 0;
    case WM_LBUTTONUP:
        if (::GetCapture() == m_window)
            ::ReleaseCapture();
        return 0;
    case WM_DROPFILES: {
        auto* drop = reinterpret_cast<HDROP>(wParam);
        // 0xFFFFFFFF asks for the number of files, and only a single dropped file is opened.
        if (::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
            // The first call gives the length without the terminator, hence the +1; the second
            // returns the characters copied, to which the string is cut.
            std::wstring name(::DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
            name.resize(::DragQueryFileW(drop, 0, name.data(), static_cast<UINT>(name.size())));
            const std::string path = WideToPath(name);
            const auto filters = Text(app::kOpenFiltersText);
            // The file's name must match the open dialog's filters; any other file is ignored
            // without a message.
            if (filters && app::MatchesDialogFilters(engine::FileNameOfPath(path),
                                                     app::ParseDialogFilters(*filters))) {
                m_lastFileName = path;
                OpenFile(path);
            }
        }
        ::DragFinish(drop);
        return 0;
    }
    case WM_DPICHANGED: {
        // HIWORD holds the new vertical DPI.
        m_dpi = HIWORD(wParam);
        // The suggested rectangle is applied last, and the WM_SIZE it causes lays the views out at
        // the new DPI.
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        if (m_treeFont != nullptr)
            ::DeleteObject(m_treeFont);
        if (m_uiFont != nullptr)
            ::DeleteObject(m_uiFont);
        m_treeFont = nullptr;
        m_uiFont = nullptr;
        CreateFonts();
        ::SendMessageW(m_tree, WM_SETFONT, reinterpret_cast<WPARAM>(m_treeFont), TRUE);
        ::SendMessageW(Lines(), WM_SETFONT, reinterpret_cast<WPARAM>(m_treeFont), TRUE);
        // Each control gets its new font with redrawing on.
        for (HWND control : {m_frame, m_status})
            ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_uiFont), TRUE);
        for (const auto& entry : m_boxes)
            ::SendMessageW(entry.second, WM_SETFONT, reinterpret_cast<WPARAM>(m_uiFont), TRUE);
        ::SetWindowPos(m_window, nullptr, suggested->left, suggested->top,
                       suggested->right - suggested->left, suggested->bottom - suggested->top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_CLOSE:
        // Closing can't be refused. The window's size and the tree's width are kept for the
        // next start; nothing else is saved on the way out.
        SaveLayout();
        // Comes after SaveLayout, which needs the window still visible; EndProgram closes the side
        // windows.
        EndProgram();
        ::DestroyWindow(m_window);
        return 0;
    // Stops the line view's timer and ends the message loop with ExitStatus as the quit code.
    case WM_DESTROY:
        ::KillTimer(m_window, LineView::kTimerId);
        ::PostQuitMessage(ExitStatus());
        return 0;
    case WM_NCDESTROY:
        // Tells the destructor that the window is already gone.
        m_window = nullptr;
        break;
    default:
        break;
    }
    return ::DefWindowProcW(m_window, message, wParam, lParam);
}

namespace {

// Accelerators apply only to messages for the main window or its children, so keys typed in the
// About window are left to it. IsDialogMessageW then gives the About window its keyboard
// navigation. True means the message was handled and must not be dispatched again.
bool Translate(MainWindow& window, MSG& message)
{
    HWND main = window.Handle();
    if (main != nullptr && (message.hwnd == main || ::IsChild(main, message.hwnd)) &&
        ::TranslateAcceleratorW(main, window.Accelerators(), &message))
        return true;
    if (HWND about = window.About(); about != nullptr && ::IsDialogMessageW(about, &message))
        return true;
    return false;
}

} // namespace

int RunMessageLoop(MainWindow& window)
{
    MSG message{};
    // GetMessageW returns 0 on WM_QUIT and -1 on error; either ends the loop.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (Translate(window, message))
            continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    // After an ended start-up this is the start-up's status; otherwise it is the WM_QUIT code,
    // which WM_DESTROY set to ExitStatus.
    return window.Startup().Ended ? window.ExitStatus() : static_cast<int>(message.wParam);
}

// Runs the window's messages until done() holds or deadlineMs has passed; at the deadline it
// returns done()'s last value, and otherwise true.
bool PumpMessagesUntil(MainWindow& window, const std::function<bool()>& done, DWORD deadlineMs)
{
    const ULONGLONG end = ::GetTickCount64() + deadlineMs;
    while (!done()) {
        const ULONGLONG now = ::GetTickCount64();
        // Each wait lasts at most 50 ms or the time left, so done() is checked at least that
        // often: with 120 ms left the waits are 50, 50 and 20.
        if (now >= end)
            return done();
        ::MsgWaitForMultipleObjects(
            0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 50)), QS_ALLINPUT);
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                continue;
            if (Translate(window, message))
                continue;
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    return true;
}

} // namespace win32
