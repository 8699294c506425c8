// The desktop program's windows under the Windows API itself (run under Wine by the cross
// build's tests, on a virtual X server): the tree as TreeView messages read it against the
// console checker's text tree, F8 and Ctrl+C, the option boxes through the registry, and the
// unattended run of brevantix.exe with its message box and exit status.

#include "win32/line_view.h"
#include "win32/main_window.h"
#include "win32/resource_ids.h"
#include "win32/wide_text.h"

#include "app/analysis_run.h"
#include "app/finding_order.h"
#include "app/startup.h"
#include "report/file_report.h"
#include "settings/options.h"
#include "testing/files.h"
#include "testing/temp_folder.h"
#include "ui_text/texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
// The system headers after windows.h, which they need.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

namespace win32 {
namespace {

// Thirty seconds is the longest any wait in these tests lasts. A wait ends sooner once its
// condition holds.
constexpr DWORD kPatienceMs = 30000;

// A path of the build machine as Windows programs under Wine reach it (drive Z: is its root).
std::string Native(std::string path)
{
    // For example, "/tmp/x/a.igs" becomes "Z:\tmp\x\a.igs". A relative path only has its slashes
    // turned.
    if (!path.empty() && path.front() == '/')
        path = "Z:" + path;
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
}

// This is worked out once, at static initialisation, from the build's fixture folder.
const std::string kFixtures = Native(BREVANTIX_CLI_FIXTURE_DIR);

// A copy of a sample in a folder of its own (the scan writes its mended copy beside it).
std::string CopyOfSample(const testing_support::TempFolder& folder, const std::string& name)
{
    // The sample's bytes are copied unchanged. The copy's path in the temporary folder is
    // returned.
    testing_support::WriteBytes(folder.Path() / name,
                                testing_support::ReadBytes(kFixtures + "\\" + name));
    return folder / name;
}

report::TextLookup TextsOf(ui_text::Language language)
{
    // The language is captured by value, so each lookup reads the string table of that language.
    return [language](std::int32_t number) { return ui_text::LoadText(number, language); };
}

// Test doubles: a message box that only records, and no launcher.
struct RecordedMessages final : settings::MessageSink
{
    // The vector belongs to the test and must outlive the services.
    std::vector<std::string>* Shown;
    explicit RecordedMessages(std::vector<std::string>* shown) : Shown(shown) {}
    void ShowMessage(const std::string& text, const std::string&, settings::MessageIcon) override
    {
        Shown->push_back(text);
    }
};

struct NoLauncher final : settings::Launcher
{
    // Every launch reports failure and starts nothing.
    bool Launch(const std::string&, settings::WindowShow) override { return false; }
};

// Registry, folders and dialogs stay empty, so the window uses the system's own. The options
// therefore go to the real user registry that StoreOptions writes.
Services TestServices(ui_text::Language language, std::vector<std::string>* messages)
{
    Services services;
    services.Messages = std::make_unique<RecordedMessages>(messages);
    services.Launcher = std::make_unique<NoLauncher>();
    services.LoadText = TextsOf(language);
    return services;
}

// Every option off in the user's registry, as at a first start.
void StoreOptions(const settings::Options& options)
{
    auto registry = settings::MakeUserRegistry();
    // On failure, the assertion returns from this helper only, and the calling test goes on.
    ASSERT_TRUE(settings::SaveOptions(*registry, options));
}

std::wstring ItemText(HWND tree, HTREEITEM item)
{
    // Longer item texts are cut to 4095 characters by the tree view.
    wchar_t text[4096] = {};
    TVITEMW data{};
    data.mask = TVIF_TEXT | TVIF_HANDLE;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = static_cast<int>(std::size(text));
    ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    return text;
}

HTREEITEM Next(HWND tree, HTREEITEM item, WPARAM how)
{
    // TVGN_NEXT gives the next sibling, TVGN_CHILD the first child, TVGN_ROOT (with a null item)
    // the first root, and TVGN_CARET the selection. Each gives null when there is none.
    return reinterpret_cast<HTREEITEM>(
        ::SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

// The tree's items, every node expanded, as the console checker lays its tree out: one node a
// line, two spaces of indent per level.
void LayOut(HWND tree, HTREEITEM first, int depth, std::string& out)
{
    // This walks depth-first, each node before its children. A root "A" with a child "B" gives
    // "A\n  B\n".
    for (HTREEITEM item = first; item != nullptr; item = Next(tree, item, TVGN_NEXT)) {
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ') +
               WideToUtf8(ItemText(tree, item)) + "\n";
        LayOut(tree, Next(tree, item, TVGN_CHILD), depth + 1, out);
    }
}

std::string TreeText(HWND tree)
{
    std::string out;
    LayOut(tree, Next(tree, nullptr, TVGN_ROOT), 0, out);
    return out;
}

void ExpandAll(HWND tree, HTREEITEM first)
{
    for (HTREEITEM item = first; item != nullptr; item = Next(tree, item, TVGN_NEXT)) {
        ::SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
        ExpandAll(tree, Next(tree, item, TVGN_CHILD));
    }
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again. Replacing "a" by "aa" in "a" gives "aa".
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The main window as a 24-bit BMP file, for a person to look at.
void SaveScreenshot(HWND window, const std::string& path)
{
    // The pixels are copied from the screen under the window's rectangle. A window in front would
    // be captured too, which is why the test brings this one forward and repaints it first.
    RECT frame{};
    ::GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, frame.left, frame.top, SRCCOPY);
    ::SelectObject(memory, old);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = width;
    // A positive height asks for rows bottom-up, the order a BMP file stores.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Each row is padded to 4 bytes: a width of 101 gives 303 bytes, rounded up to 304.
    const auto stride = static_cast<std::size_t>((width * 3 + 3) & ~3);
    std::string pixels(stride * static_cast<std::size_t>(height), '\0');
    ::GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
                reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    BITMAPFILEHEADER file{};
    // This is the BMP file signature. The pixels start right after the two headers.
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(header);
    file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
    // The path is held in the ANSI code page, so it is widened the same way as the program's other
    // paths.
    std::ofstream out(std::filesystem::path(PathToWide(path)), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof(file));
    out.write(reinterpret_cast<const char*>(&header), sizeof(header));
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
}

// A key as the window receives it, with Ctrl held or not (the thread's key state, which the
// accelerators read).
void PressKey(MainWindow& window, HWND target, WPARAM key, bool control, bool shift = false)
{
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    // The high bit marks a key as down. Accelerator translation reads this state, not the posted
    // message.
    keys[VK_CONTROL] = control ? 0x80 : 0;
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    ::SetKeyboardState(keys);
    ::PostMessageW(target, WM_KEYDOWN, key, 1);
    bool delivered = false;
    ::PostMessageW(target, WM_NULL, 0, 0);
    PumpMessagesUntil(
        window,
        [&] {
            MSG pending{};
            // PM_NOREMOVE only looks: the answer is true once the target has nothing left in the
            // queue.
            delivered = !::PeekMessageW(&pending, target, 0, 0, PM_NOREMOVE);
            return delivered;
        },
        kPatienceMs);
    // Ctrl and Shift are released again, so later keys and tests do not see them held.
    keys[VK_CONTROL] = 0;
    keys[VK_SHIFT] = 0;
    ::SetKeyboardState(keys);
}

HTREEITEM Selected(HWND tree)
{
    return Next(tree, nullptr, TVGN_CARET);
}

TEST(Win32MainWindow, TreeFromTheCommandLineReadsAsTheCheckersTreeInBothLanguages)
{
    StoreOptions({});
    for (const auto language : {ui_text::Language::Neutral, ui_text::Language::French}) {
        SCOPED_TRACE(language == ui_text::Language::French ? "French" : "neutral");
        // Each language gets fresh folders and a fresh window. Two copies keep the window's scan
        // and the reference scan from sharing a mended file.
        testing_support::TempFolder windowFolder;
        testing_support::TempFolder checkerFolder;
        const std::string path = CopyOfSample(windowFolder, "faults.igs");
        const std::string reference = CopyOfSample(checkerFolder, "faults.igs");

        std::vector<std::string> messages;
        // The path is quoted, as a command line passes it.
        MainWindow window(::GetModuleHandleW(nullptr), "\"" + path + "\"",
                          TestServices(language, &messages));
        ASSERT_FALSE(window.HasEnded());
        // The start-up on a sound command line shows no message.
        EXPECT_TRUE(messages.empty());
        window.Show();

        // What brevantix-check prints for the same file in the same language.
        engine::AnalysisState state;
        ASSERT_FALSE(ui_text::FillAnalysisNames(state, language).has_value());
        // The reference analysis is run directly on the engine with default options and the same
        // language names.
        const engine::ScanOutcome outcome = app::AnalyseFile(reference, {}, state);
        const report::FileCheck check = report::CheckOfScan(reference, outcome, state);
        const std::string expected =
            report::ReportOf(check, report::ReportForm::Text, TextsOf(language));
        ASSERT_FALSE(expected.empty());
        // The two copies live in different temporary folders, so the checker's folder text is
        // swapped for the window's before comparing.
        EXPECT_EQ(TreeText(window.Tree()),
                  Replaced(expected, checkerFolder.Text(), windowFolder.Text()));
        // This checks that the sample really has a fault, so the comparison above is not made over
        // an empty finding list.
        EXPECT_NE(
            std::string::npos,
            expected.find(language == ui_text::Language::French ? "Erreur" : "Error detected"));

        // F8 selects the first finding in file order, the file's view shows its line; Shift+F8
        // from there goes round to the last; Ctrl+C copies the first as a compiler's reference.
        PressKey(window, window.Tree(), VK_F8, false);
        HTREEITEM first = Selected(window.Tree());
        ASSERT_NE(nullptr, first);
        const std::wstring firstText = ItemText(window.Tree(), first);
        PressKey(window, window.Tree(), 'C', true);
        const std::string copied = WideToUtf8(window.CopiedText());
        // The copied reference must start with the path and a colon.
        EXPECT_EQ(0u, copied.find(path + ":")) << copied;
        // The line number is read from the digits after the colon. stoull stops at the first
        // character that is not a digit.
        const std::uint64_t line = std::stoull(copied.substr(path.size() + 1));
        EXPECT_TRUE(PumpMessagesUntil(
            window,
            [&] {
                return ::SendMessageW(window.Lines(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                      LVNI_SELECTED) == static_cast<LRESULT>(line - 1);
            },
            kPatienceMs))
            << "the file's view does not show line " << line;
        PressKey(window, window.Tree(), VK_F8, false, true);
        PressKey(window, window.Tree(), VK_F8, false);
        // Shift+F8 from the first finding wraps to the last, and F8 from there wraps back to the
        // first.
        EXPECT_EQ(first, Selected(window.Tree())) << WideToUtf8(firstText);

        if (const char* folder = std::getenv("BREVANTIX_SCREENSHOT_DIR")) {
            // The screenshot is taken only when the environment names a folder for it. The tree is
            // first fully expanded and scrolled to its top left.
            ExpandAll(window.Tree(), Next(window.Tree(), nullptr, TVGN_ROOT));
            ::SendMessageW(window.Tree(), TVM_ENSUREVISIBLE, 0,
                           reinterpret_cast<LPARAM>(Next(window.Tree(), nullptr, TVGN_ROOT)));
            ::SendMessageW(window.Tree(), WM_HSCROLL, SB_LEFT, 0);
            ::SetForegroundWindow(window.Handle());
            ::RedrawWindow(window.Handle(), nullptr, nullptr,
                           RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            // A condition that is never true makes this pump for the whole 500 ms, so painting can
            // finish.
            PumpMessagesUntil(
                window, [] { return false; }, 500);
            SaveScreenshot(window.Handle(), Native(folder) + (language == ui_text::Language::French
                                                                  ? "\\brevantix-win32-fr.bmp"
                                                                  : "\\brevantix-win32-en.bmp"));
        }
    }
}

std::wstring StoredValue(const wchar_t* name)
{
    wchar_t value[64] = {};
    // The size is given in bytes, as RegGetValueW expects.
    DWORD size = sizeof(value);
    const LONG status = ::RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Brevantix V1.00\\Settings",
                                       name, RRF_RT_REG_SZ, nullptr, value, &size);
    return status == ERROR_SUCCESS ? std::wstring(value)
                                   : L"(status " + std::to_wstring(status) + L")";
}

TEST(Win32MainWindow, OptionBoxesAreStoredInTheRegistryAndReadBackAtTheNextStart)
{
    StoreOptions({});
    std::vector<std::string> messages;
    {
        // Each click is sent while the options view is up. Going back to the tree must keep the
        // new values.
        MainWindow window(::GetModuleHandleW(nullptr), "",
                          TestServices(ui_text::Language::Neutral, &messages));
        window.Show();
        ::SendMessageW(window.Handle(), WM_COMMAND, IDM_OPTION, 0);
        EXPECT_TRUE(::IsWindowVisible(window.OptionFrame()));
        EXPECT_FALSE(::IsWindowVisible(window.Tree()));
        for (const char* name : {"CheckClose", "CheckConvertUnix2Dos"}) {
            HWND box = window.OptionBox(name);
            ASSERT_NE(nullptr, box) << name;
            ::SendMessageW(box, BM_CLICK, 0, 0);
        }
        ::SendMessageW(window.Handle(), WM_COMMAND, IDM_CONFIG, 0);
        EXPECT_TRUE(::IsWindowVisible(window.Tree()));
        EXPECT_FALSE(::IsWindowVisible(window.OptionFrame()));
        EXPECT_EQ((settings::Options{true, false, true, false}), window.CurrentOptions());
    }
    // These reads come after the window is destroyed, so they see whatever it stored by then.
    EXPECT_EQ(L"True", StoredValue(L"FermetureAutomatique"));
    EXPECT_EQ(L"False", StoredValue(L"CopieFile"));
    EXPECT_EQ(L"True", StoredValue(L"Conversion_Automatique_Unix"));
    EXPECT_EQ(L"0", StoredValue(L"RepairStructure"));

    // The second window is never shown. Its boxes are set from the registry during construction
    // alone.
    MainWindow again(::GetModuleHandleW(nullptr), "",
                     TestServices(ui_text::Language::Neutral, &messages));
    const struct
    {
        const char* Name;
        LRESULT Checked;
    } expected[] = {{"CheckCopieFichier", BST_UNCHECKED},
                    {"CheckClose", BST_CHECKED},
                    {"CheckConvertUnix2Dos", BST_CHECKED},
                    {"CheckRepairStructure", BST_UNCHECKED}};
    for (const auto& box : expected) {
        SCOPED_TRACE(box.Name);
        EXPECT_EQ(box.Checked, ::SendMessageW(again.OptionBox(box.Name), BM_GETCHECK, 0, 0));
    }
    EXPECT_TRUE(messages.empty());
    // Every option is turned off again, so later tests start as if at a first start.
    StoreOptions({});
}

struct RecordedLaunches final : settings::Launcher
{
    std::vector<std::string>* Commands;
    explicit RecordedLaunches(std::vector<std::string>* commands) : Commands(commands) {}
    bool Launch(const std::string& command, settings::WindowShow show) override
    {
        // Only launches made minimised with focus are recorded. Every launch reports success.
        if (show == settings::WindowShow::MinimizedWithFocus)
            Commands->push_back(command);
        return true;
    }
};

std::wstring DecimalSeparator()
{
    wchar_t value[16] = {};
    DWORD size = sizeof(value);
    ::RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\International", L"sDecimal", RRF_RT_REG_SZ,
                   nullptr, value, &size);
    // A missing value leaves the zeroed buffer, which gives "".
    return value;
}

void SetDecimalSeparator(const std::wstring& separator)
{
    ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\International", L"sDecimal", REG_SZ,
                      separator.c_str(), static_cast<DWORD>((separator.size() + 1) * 2));
}

TEST(Win32MainWindow, DecimalCommaIsMadeAPointAndTheRegionalSettingsPanelIsStarted)
{
    const std::wstring before = DecimalSeparator();
    SetDecimalSeparator(L",");
    std::vector<std::string> messages;
    std::vector<std::string> launches;
    Services services = TestServices(ui_text::Language::Neutral, &messages);
    services.Launcher = std::make_unique<RecordedLaunches>(&launches);
    // The check happens during construction. The separator is read right after, without showing
    // the window.
    MainWindow window(::GetModuleHandleW(nullptr), "", std::move(services));
    EXPECT_EQ(L".", DecimalSeparator());
    ASSERT_EQ(1u, messages.size());
    // Exactly one message is expected, and it must be text 9006 of the neutral language.
    EXPECT_EQ(ui_text::LoadText(9006, ui_text::Language::Neutral).value_or("?"), messages[0]);
    EXPECT_EQ(std::vector<std::string>{"rundll32 shell32,Control_RunDLL intl.cpl"}, launches);
    // The user's separator is put back. A missing one is replaced by ".".
    SetDecimalSeparator(before.empty() ? L"." : before);
}

// The message box of a process: a shown dialog of one of its threads.
struct BoxSearch
{
    DWORD Process = 0;
    HWND Found = nullptr;
};

BOOL CALLBACK FindMessageBox(HWND window, LPARAM data)
{
    auto& search = *reinterpret_cast<BoxSearch*>(data);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    wchar_t className[64] = {};
    ::GetClassNameW(window, className, 64);
    // "#32770" is the system's dialog class, which message boxes use. Only visible ones of the
    // given process count.
    if (owner == search.Process && std::wstring(className) == L"#32770" &&
        ::IsWindowVisible(window)) {
        search.Found = window;
        // FALSE stops the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

// EnumWindows visits top-level windows only, where the program's message box appears.
HWND MessageBoxOf(DWORD process)
{
    BoxSearch search{process};
    ::EnumWindows(FindMessageBox, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

std::wstring WindowText(HWND window)
{
    wchar_t text[1024] = {};
    ::GetWindowTextW(window, text, static_cast<int>(std::size(text)));
    return text;
}

// This polls every 20 ms without pumping messages. That is enough here, because the waited-for
// window belongs to another process.
bool WaitFor(const std::function<bool()>& condition)
{
    const ULONGLONG end = ::GetTickCount64() + kPatienceMs;
    while (!condition()) {
        if (::GetTickCount64() >= end)
            return condition();
        ::Sleep(20);
    }
    return true;
}

TEST(Win32Program, UnattendedRunShowsTheErrorCountAndEndsWithTheFilesExitStatus)
{
    // The stored options have only the first one on for both runs. They are turned off again at
    // the end.
    StoreOptions({true, false, false, false});
    const std::wstring program = PathToWide(Native(BREVANTIX_WIN32_PROGRAM));
    const struct
    {
        const char* Sample;
        int Status;
    } cases[] = {{"faults.igs", app::kExitFaults}, {"clean.igs", app::kExitSound}};
    for (const auto& run : cases) {
        SCOPED_TRACE(run.Sample);
        testing_support::TempFolder folder;
        const std::string path = CopyOfSample(folder, run.Sample);
        // The reference scan uses a folder of its own, so its mended copy does not touch the file
        // the program is given.
        testing_support::TempFolder referenceFolder;
        engine::AnalysisState state;
        ASSERT_FALSE(ui_text::FillAnalysisNames(state, ui_text::UserLanguage()).has_value());
        const engine::ScanOutcome outcome =
            app::AnalyseFile(CopyOfSample(referenceFolder, run.Sample), {}, state);
        // The expected text is built the way the program builds it: text 402 with the error total,
        // followed by a structure-error sentence only when the count is not zero.
        const std::string expected = app::AutoCloseMessage(
            ui_text::LoadText(402).value_or(""), state.ErrorTotal(),
            report::StructureErrorCount(outcome.Findings) != 0
                ? ui_text::FillPlaceholders(
                      ui_text::LoadText(9105).value_or(""),
                      {std::to_string(report::StructureErrorCount(outcome.Findings))})
                : std::string());

        // The program path and the file path are both quoted.
        std::wstring command = L"\"" + program + L"\" \"" + PathToWide(path) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                     nullptr, &startup, &process));
        HWND box = nullptr;
        // The lambda stores the box it finds, for the checks below.
        EXPECT_TRUE(WaitFor([&] { return (box = MessageBoxOf(process.dwProcessId)) != nullptr; }))
            << "no message box";
        if (box != nullptr) {
            EXPECT_EQ(L"Brevantix", WindowText(box));
            // The box's message is read through its text control's dialog item identifier.
            EXPECT_EQ(expected, WideToUtf8(WindowText(::GetDlgItem(box, 0xFFFF))));
            ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
        EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(process.hProcess, kPatienceMs));
        DWORD status = STILL_ACTIVE;
        ::GetExitCodeProcess(process.hProcess, &status);
        // A process still running after the wait is ended with status 99, so none is left behind.
        if (status == STILL_ACTIVE)
            ::TerminateProcess(process.hProcess, 99);
        EXPECT_EQ(static_cast<DWORD>(run.Status), status);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    StoreOptions({});
}

} // namespace
} // namespace win32
