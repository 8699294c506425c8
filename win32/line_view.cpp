/*
 * Shows a file's lines in an owner-data list view: the list holds only a count and asks for each
 * text through LVN_GETDISPINFOW. LineText serves those texts from a cache of FileLine records read
 * through a LineIndex. The cache is refilled for the range the list hints with LVN_ODCACHEHINT,
 * or, for a line outside it, for kAround lines on either side. SetFile starts a new index and the
 * parent's timer; each OnTimer tick runs UpdateCount, which grows the item count as lines are
 * found and completes a ShowLine that had to wait. The parent must forward WM_NOTIFY and its
 * kTimerId WM_TIMER.
 */
#include "win32/line_view.h"

#include "win32/wide_text.h"

#include <algorithm>
#include <commctrl.h>
#include <limits>

namespace win32 {
namespace {

// A card is 80 columns; a little more shows that a line is overlong.
constexpr std::size_t kShownBytes = 160;
// The cache of a single line asked for outside the list's hint holds the lines around it.
constexpr std::uint64_t kAround = 64;
// The list view counts its items in an int.
constexpr std::uint64_t kMostItems = static_cast<std::uint64_t>(std::numeric_limits<int>::max());

} // namespace

// The list is created at size zero; the parent places it.
LineView::LineView(HWND parent, HINSTANCE instance, int id, HFONT font) : m_parent(parent)
{
    m_list = ::CreateWindowExW(
        WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL |
            LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER,
        0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    ::SendMessageW(m_list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ::SendMessageW(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER,
                   LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    LVCOLUMNW number{};
    number.mask = LVCF_WIDTH | LVCF_FMT;
    number.fmt = LVCFMT_RIGHT;
    number.cx = 70;
    ::SendMessageW(m_list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&number));
    LVCOLUMNW text{};
    text.mask = LVCF_WIDTH;
    text.cx = 1400;
    ::SendMessageW(m_list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&text));
    // The first column is always left-aligned; the line numbers go right in the second.
    LVCOLUMNW right{};
    right.mask = LVCF_FMT;
    right.fmt = LVCFMT_LEFT;
    ::SendMessageW(m_list, LVM_SETCOLUMNW, 1, reinterpret_cast<LPARAM>(&right));
}

// Everything about the previous file is dropped first: timer, index, cache, pending line and
// count. After that no tick or hint can read the old index, and an empty path leaves the list at
// zero items.
void LineView::SetFile(const std::string& path, app::LineEndRule rule)
{
    ::KillTimer(m_parent, kTimerId);
    m_index.reset();
    m_cache.clear();
    m_pendingLine = 0;
    m_count = 0;
    ::SendMessageW(m_list, LVM_SETITEMCOUNT, 0, 0);
    if (path.empty())
        return;
    m_index = std::make_unique<app::LineIndex>(path, rule);
    // The index goes through the whole file once, keeping only a line start now and then.
    m_index->Request(std::numeric_limits<std::uint64_t>::max() - 1);
    ::SetTimer(m_parent, kTimerId, 100, nullptr);
    // Shows whatever the index has counted already; the timer brings in the rest every 100 ms.
    UpdateCount();
}

void LineView::UpdateCount()
{
    if (!m_index)
        return;
    // LineCount is known only once the index has finished; until then the lines found so far are
    // shown. The result is clamped to INT_MAX, since the list counts in an int.
    const std::uint64_t count =
        std::min(m_index->LineCount().value_or(m_index->LinesFound()), kMostItems);
    if (count != m_count) {
        // These flags keep the scroll position and the drawn items as the count grows during the
        // scan.
        m_count = count;
        ::SendMessageW(m_list, LVM_SETITEMCOUNT, static_cast<WPARAM>(count),
                       LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    }
    // A line that ShowLine had to wait for is shown once the index knows it, or once the scan
    // ends, where a line past the end is ignored.
    if (m_pendingLine != 0 && (m_index->Knows(m_pendingLine) || m_index->Finished()))
        ShowLine(m_pendingLine);
    // The timer stops only when both the scan and any wait are over.
    if (m_index->Finished() && m_pendingLine == 0)
        ::KillTimer(m_parent, kTimerId);
}

void LineView::OnTimer()
{
    UpdateCount();
}

void LineView::ShowLine(std::uint64_t line)
{
    if (!m_index || line == 0)
        return;
    // The line is not known yet, so it is remembered and the timer started. There is one
    // m_pendingLine, so a later request replaces an earlier one.
    if (!m_index->Knows(line) && !m_index->Finished()) {
        m_pendingLine = line;
        ::SetTimer(m_parent, kTimerId, 100, nullptr);
        return;
    }
    // Cleared before UpdateCount, which would otherwise call ShowLine again for the same line.
    m_pendingLine = 0;
    UpdateCount();
    // A line past the end, say 500 in a 300-line file, selects nothing.
    if (line > m_count)
        return;
    const auto item = static_cast<WPARAM>(line - 1);
    LVITEMW state{};
    // With state 0 and index -1, the first send clears selection and focus from every item; the
    // second sets both on item line-1, counted from zero.
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                   reinterpret_cast<LPARAM>(&state));
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(m_list, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&state));
    ::SendMessageW(m_list, LVM_ENSUREVISIBLE, item, FALSE);
}

std::uint64_t LineView::SelectedLine() const
{
    const LRESULT item =
        ::SendMessageW(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    return item < 0 ? 0 : static_cast<std::uint64_t>(item) + 1;
}

std::uint64_t LineView::ItemCount() const
{
    return m_count;
}

void LineView::Fill(std::uint64_t first, std::uint64_t last)
{
    // A call with last < first would make the count wrap, so it is ignored.
    if (!m_index || last < first)
        return;
    engine::SystemError error;
    // Each line is read up to kShownBytes bytes, and a longer one comes back with Cut set. On
    // failure the cache is empty while m_cacheFirst still moves, so the next request misses and
    // reads again.
    auto lines = m_index->ReadLines(first, last - first + 1, kShownBytes, error);
    m_cacheFirst = first;
    m_cache = lines ? std::move(*lines) : std::vector<app::FileLine>{};
}

std::wstring LineView::LineText(std::uint64_t line)
{
    if (line < m_cacheFirst || line >= m_cacheFirst + m_cache.size())
        Fill(line > kAround ? line - kAround : 1, line + kAround);
    // Still not in the cache after the read, as for a line beyond the file's end: the text is
    // empty.
    if (line < m_cacheFirst || line >= m_cacheFirst + m_cache.size())
        return {};
    const app::FileLine& shown = m_cache[static_cast<std::size_t>(line - m_cacheFirst)];
    // A line that was cut ends with an ellipsis.
    return BytesToWide(shown.Bytes) + (shown.Cut ? L"\u2026" : L"");
}

bool LineView::OnNotify(const NMHDR& header, LRESULT& result)
{
    if (header.hwndFrom != m_list)
        return false;
    switch (header.code) {
    case LVN_ODCACHEHINT: {
        const auto& hint = reinterpret_cast<const NMLVCACHEHINT&>(header);
        const auto first = static_cast<std::uint64_t>(hint.iFrom) + 1;
        const auto last = static_cast<std::uint64_t>(hint.iTo) + 1;
        if (first < m_cacheFirst || last >= m_cacheFirst + m_cache.size())
            Fill(first, last);
        result = 0;
        return true;
    }
    case LVN_GETDISPINFOW: {
        auto& info = const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(header));
        // A request without a text buffer is acknowledged and fills nothing.
        if ((info.item.mask & LVIF_TEXT) == 0 || info.item.pszText == nullptr)
            return true;
        const auto line = static_cast<std::uint64_t>(info.item.iItem) + 1;
        // Column 0 shows the line number and column 1 the line's text. The string is kept in
        // m_shown until the next request.
        m_shown = info.item.iSubItem == 0 ? std::to_wstring(line) : LineText(line);
        // A cchTextMax of 0 or less counts as 1, which leaves room for the terminator only; longer
        // texts are cut to cchTextMax-1 characters.
        const auto room = static_cast<std::size_t>(std::max(info.item.cchTextMax, 1));
        const std::size_t size = std::min(m_shown.size(), room - 1);
        std::copy_n(m_shown.c_str(), size, info.item.pszText);
        info.item.pszText[size] = L'\0';
        result = 0;
        return true;
    }
    default:
        // Other notifications of the list go back to the parent's own handling.
        return false;
    }
}

} // namespace win32
