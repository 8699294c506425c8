/*
 * Builds the small windows that sit beside the main window. SideWindow registers a window class
 * once per class name and makes a fixed-size captioned tool window from a client size. It adds
 * static labels and remembers them by name, so that interface texts can reach them later through
 * SetControlText. AboutWindow lays out a title, a version line, a language line, a divider, an
 * icon and a bordered disclaimer, then fills in its caption and version. TipWindow holds one empty
 * label. Sizes are given in twips and turned into pixels by Px; once the system destroys a window,
 * Show and SetControlText do nothing.
 */
#include "win32/side_windows.h"

#include "win32/wide_text.h"

#include "ui_text/texts.h"

namespace win32 {
namespace {

// The windows were laid out in twips; at 96 dots per inch 15 twips make one pixel.
constexpr int Px(int twips)
{
    // Integer division truncates the result: Px(7710) gives 514 pixels, and Px(4815) gives 321.
    return twips / 15;
}

constexpr const wchar_t* kAboutClass = L"BrevantixAbout";
constexpr const wchar_t* kTipClass = L"BrevantixTip";
constexpr const char* kTitle = "Brevantix";

std::wstring WarrantyText()
{
    return L"This software and its written materials are provided as they are, without warranty "
           L"of any kind. The author gives no warranty or guarantee that their use, or its "
           L"results, are correct, accurate, reliable, current or otherwise. You bear the entire "
           L"risk as to results and performance. Neither the author nor anyone involved in making "
           L"or delivering it is liable for any direct, indirect, consequential or incidental "
           L"damages arising from its use or from the inability to use it, even if advised of "
           L"them. By using it you acknowledge that you have read the limited warranty in the file "
           L"\"License.txt\", understand it and agree to be bound by its terms and conditions";
}

// Makes a font of `points` at the screen's vertical dots per inch. The caller owns the result, and
// the SideWindow destructor deletes it.
HFONT NewFont(const wchar_t* face, int points, bool bold, bool italic)
{
    HDC screen = ::GetDC(nullptr);
    // A negative height asks for the character height rather than the cell height. For example, 12
    // points at 96 dpi gives MulDiv(12, 96, 72) = 16, so the height is -16.
    const int height = -::MulDiv(points, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
    ::ReleaseDC(nullptr, screen);
    return ::CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, FALSE, FALSE,
                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         CLEARTYPE_QUALITY, DEFAULT_PITCH, face);
}

} // namespace

std::string ProgramVersionText()
{
    // The numbers are joined with points and no padding, so 1, 10 and 0 give "1.10.0".
    return std::to_string(BREVANTIX_VERSION_MAJOR) + "." + std::to_string(BREVANTIX_VERSION_MINOR) +
           "." + std::to_string(BREVANTIX_VERSION_REVISION);
}

SideWindow::~SideWindow()
{
    // Clearing the user data first means the WM_NCDESTROY that DestroyWindow sends finds no
    // object. Procedure therefore leaves this half-destroyed object alone.
    if (m_window != nullptr) {
        ::SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        ::DestroyWindow(m_window);
    }
    // The fonts are deleted only after the window and its labels are gone. Create makes all three
    // fonts even when the window itself failed.
    for (HFONT font : {m_font, m_titleFont, m_fixedFont}) {
        if (font != nullptr)
            ::DeleteObject(font);
    }
}

bool SideWindow::Create(HINSTANCE instance, const wchar_t* className, int width, int height)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // A window made again with the same class name finds the class already registered and skips
    // registration. This is what lets the About window be rebuilt on each request.
    if (!::GetClassInfoExW(instance, className, &windowClass)) {
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = className;
        if (::RegisterClassExW(&windowClass) == 0)
            return false;
    }
    RECT frame{0, 0, width, height};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    ::AdjustWindowRectEx(&frame, style, FALSE, WS_EX_TOOLWINDOW);
    m_window = ::CreateWindowExW(WS_EX_TOOLWINDOW, className, L"", style, CW_USEDEFAULT,
                                 CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                                 nullptr, nullptr, instance, this);
    m_font = NewFont(L"MS Sans Serif", 12, false, false);
    m_titleFont = NewFont(L"MS Sans Serif", 12, true, true);
    m_fixedFont = NewFont(L"Terminal", 9, false, false);
    return m_window != nullptr;
}

HWND SideWindow::AddLabel(const char* name, const std::wstring& text, int left, int top, int width,
                          int height, DWORD style)
{
    // The instance is read back from the parent window, so labels need no instance of their own.
    // Every label gets the normal font, which the caller may replace.
    HWND label = ::CreateWindowExW(
        0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | style, left, top, width, height,
        m_window, nullptr,
        reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(m_window, GWLP_HINSTANCE)), nullptr);
    if (label != nullptr) {
        ::SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
        // Only labels the system made are recorded. A failed label answers nullptr and cannot be
        // found by name.
        m_controls.emplace_back(name, label);
    }
    return label;
}

HWND SideWindow::Control(std::string_view name) const
{
    // This is a linear search that answers the first label with that name, or nullptr when there
    // is none.
    for (const auto& [controlName, handle] : m_controls) {
        if (controlName == name)
            return handle;
    }
    return nullptr;
}

void SideWindow::Show()
{
    if (m_window == nullptr)
        return;
    ::ShowWindow(m_window, SW_SHOWNORMAL);
    ::SetForegroundWindow(m_window);
}

bool SideWindow::SetControlText(std::string_view control, ui_text::TextRole role,
                                const std::string& text)
{
    // Only captions are set. Any other role, or a window that is gone, answers false without
    // changing anything.
    if (m_window == nullptr || role != ui_text::TextRole::Caption)
        return false;
    // An empty control name means the window's own caption, which is how Load sets the title bar.
    HWND target = control.empty() ? m_window : Control(control);
    return target != nullptr && ::SetWindowTextW(target, Utf8ToWide(text).c_str()) != FALSE;
}

LRESULT CALLBACK SideWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE comes before almost every other message, so messages that arrive before it see a
    // null `self`. Only WM_NCDESTROY uses `self`.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<SideWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            ::PostMessageW(window, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    case WM_NCDESTROY:
        if (self != nullptr)
            self->m_window = nullptr;
        break;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

AboutWindow::AboutWindow(HINSTANCE instance, report::TextLookup texts, HICON icon)
    : m_texts(std::move(texts))
{
    // If the system refuses to make the window, it stays without labels and its handle stays null.
    if (!Create(instance, kAboutClass, Px(7710), Px(4695 + 120)))
        return;
    HWND title = AddLabel("lblTitle", Utf8ToWide(kTitle), Px(120), Px(120), Px(3285), Px(480));
    ::SendMessageW(title, WM_SETFONT, reinterpret_cast<WPARAM>(m_titleFont), FALSE);
    AddLabel("lblVersion", L"", Px(3720), Px(120), Px(3015), Px(345));
    AddLabel("lblLangue", L"Langue", Px(3720), Px(600), Px(3015), Px(345));
    // A label 2 pixels high with the etched style draws a horizontal divider across the window.
    AddLabel("Line1", L"", Px(120), Px(1080), Px(7440), 2, SS_ETCHEDHORZ);
    // The icon's size is given in pixels, not twips, so it stays 32 by 32 whatever Px gives.
    HWND image = AddLabel("Image1", L"", Px(480), Px(1680), 32, 32, SS_ICON);
    ::SendMessageW(image, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    HWND warranty = AddLabel("Warranty", WarrantyText(), Px(2520), Px(1200), Px(5055), Px(3495),
                             SS_LEFT | WS_BORDER);
    ::SendMessageW(warranty, WM_SETFONT, reinterpret_cast<WPARAM>(m_fixedFont), FALSE);
    ::SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    // Load fills in the caption and the version line once the labels exist.
    Load();
}

void AboutWindow::Load()
{
    const auto text = [this](std::int32_t number) {
        // A missing text becomes empty rather than failing. With text 501 absent, the caption
        // reads " Brevantix".
        return m_texts(number).value_or(std::string());
    };
    SetControlText("", ui_text::TextRole::Caption, text(501) + " " + kTitle);
    SetControlText("lblVersion", ui_text::TextRole::Caption,
                   text(502) + " " + ProgramVersionText());
}

TipWindow::TipWindow(HINSTANCE instance, HICON icon)
{
    // The window is 400 by 200 pixels of client area, and its single label starts empty.
    if (!Create(instance, kTipClass, Px(6000), Px(3000)))
        return;
    AddLabel("Label1", L"", Px(240), Px(240), Px(5400), Px(600));
    ::SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

} // namespace win32
