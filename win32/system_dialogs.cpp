/*
 * Wraps MessageBoxW and the common open and save dialogs behind the settings and app interfaces.
 * Each call reads the owner handle through the stored pointer at that moment. A box or dialog
 * opened while the main window is hidden or not yet made therefore has no owner. DialogState holds
 * the filter text, title and name buffer that OPENFILENAMEW points into, for the length of one
 * dialog call. A cancelled or failed dialog answers nullopt.
 */
#include "win32/system_dialogs.h"

#include "win32/wide_text.h"

#include <commdlg.h>
#include <vector>

namespace win32 {
namespace {

HWND OwnerOf(const HWND* owner)
{
    // A missing pointer, a null handle and a hidden window all give no owner.
    if (owner == nullptr || *owner == nullptr || !::IsWindowVisible(*owner))
        return nullptr;
    return *owner;
}

// Long paths: the dialog writes the chosen name into a buffer of this many characters.
constexpr DWORD kPathBuffer = 32768;

struct DialogState
{
    std::wstring Filters;
    std::wstring Title;
    // The buffer is zero-filled, so a copied initial name is terminated without writing a zero.
    std::vector<wchar_t> Name = std::vector<wchar_t>(kPathBuffer, L'\0');
    OPENFILENAMEW Dialog{};

    DialogState(HWND owner, const std::vector<app::DialogFilter>& filters,
                const std::string& initialName)
        : Filters(CommonDialogFilterText(filters))
    {
        const std::wstring initial = PathToWide(initialName);
        // A name that would leave no room for the terminating zero is dropped, and the dialog
        // opens with an empty name.
        if (initial.size() < kPathBuffer)
            std::copy(initial.begin(), initial.end(), Name.begin());
        Dialog.lStructSize = sizeof(Dialog);
        Dialog.hwndOwner = owner;
        // The dialog reads Filters, Title and Name in place, so the state must outlive the call
        // that shows the dialog.
        Dialog.lpstrFilter = Filters.c_str();
        Dialog.nFilterIndex = 1;
        Dialog.lpstrFile = Name.data();
        Dialog.nMaxFile = kPathBuffer;
    }
};

} // namespace

void MessageBoxes::ShowMessage(const std::string& text, const std::string& caption,
                               settings::MessageIcon icon)
{
    // An unowned box asks to come to the foreground, because nothing else brings it in front.
    const UINT style = MB_OK | (icon == settings::MessageIcon::Error ? MB_ICONERROR : 0u) |
                       (OwnerOf(m_owner) == nullptr ? MB_SETFOREGROUND : 0u);
    ::MessageBoxW(OwnerOf(m_owner), Utf8ToWide(text).c_str(), Utf8ToWide(caption).c_str(), style);
}

std::wstring CommonDialogFilterText(const std::vector<app::DialogFilter>& filters)
{
    std::wstring text;
    for (const app::DialogFilter& filter : filters) {
        std::string patterns;
        for (const std::string& pattern : filter.Patterns)
            patterns += (patterns.empty() ? "" : ";") + pattern;
        text += Utf8ToWide(filter.Description);
        text.push_back(L'\0');
        text += Utf8ToWide(patterns);
        text.push_back(L'\0');
    }
    // The last zero ends the list. For one filter "Text", the result is L"Text\0*.txt;*.log\0\0";
    // an empty list gives a single zero.
    text.push_back(L'\0');
    return text;
}

std::optional<std::string>
CommonFileDialogs::AskOpenFile(const std::vector<app::DialogFilter>& filters,
                               const std::string& initialName)
{
    DialogState state(OwnerOf(m_owner), filters, initialName);
    // The dialog itself refuses names of files or folders that do not exist.
    state.Dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
    if (!::GetOpenFileNameW(&state.Dialog))
        return std::nullopt;
    return WideToPath(state.Name.data());
}

std::optional<std::string>
CommonFileDialogs::AskSaveFile(const std::string& title,
                               const std::vector<app::DialogFilter>& filters)
{
    DialogState state(OwnerOf(m_owner), filters, {});
    state.Title = Utf8ToWide(title);
    state.Dialog.lpstrTitle = state.Title.c_str();
    state.Dialog.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
    // This form has neither an initial name nor an overwrite question.
    if (!::GetSaveFileNameW(&state.Dialog))
        return std::nullopt;
    return WideToPath(state.Name.data());
}

std::optional<app::SaveChoice>
CommonFileDialogs::AskSaveFileAs(const std::string& title,
                                 const std::vector<app::DialogFilter>& filters,
                                 const std::string& initialName)
{
    DialogState state(OwnerOf(m_owner), filters, initialName);
    state.Title = Utf8ToWide(title);
    state.Dialog.lpstrTitle = state.Title.c_str();
    state.Dialog.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER;
    if (!::GetSaveFileNameW(&state.Dialog))
        return std::nullopt;
    // nFilterIndex counts from 1.
    const std::size_t filter = state.Dialog.nFilterIndex > 0 ? state.Dialog.nFilterIndex - 1 : 0;
    return app::SaveChoice{WideToPath(state.Name.data()), filter};
}

} // namespace win32
