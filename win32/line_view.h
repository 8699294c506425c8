#pragma once

// The analysed file's lines beside the tree: a virtual list view (LVS_OWNERDATA) that asks for
// the lines it is about to draw, read through app_core's line index from the nearest line start
// the index keeps, so that only the lines around the one shown are read, whatever the file's
// size. The index finds the file's lines on a thread of its own; a timer of the parent window
// brings the list's length up to date as it goes.

#include "app/line_index.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

namespace win32 {

class LineView
{
  public:
    // The timer of the parent window that LineView uses (its WM_TIMER goes to OnTimer).
    static constexpr UINT_PTR kTimerId = 29;

    LineView(HWND parent, HINSTANCE instance, int id, HFONT font);
    HWND Handle() const { return m_list; }

    // Shows the lines of `path` read with `rule`, from the first; "" empties the view.
    void SetFile(const std::string& path, app::LineEndRule rule);
    // Scrolls line `line` (1 for the first) into view and selects it, at once when the index
    // knows it, else once it does.
    void ShowLine(std::uint64_t line);
    // The line that is selected (1 for the first), 0 for none.
    std::uint64_t SelectedLine() const;
    // The lines the list holds now.
    std::uint64_t ItemCount() const;
    // The text the list shows for line `line`, as it would draw it.
    std::wstring LineText(std::uint64_t line);

    // The list's notifications and the parent's timer, forwarded by the parent.
    bool OnNotify(const NMHDR& header, LRESULT& result);
    void OnTimer();

  private:
    void UpdateCount();
    // Reads lines `first` to `last` (from 1) into the cache.
    void Fill(std::uint64_t first, std::uint64_t last);

    HWND m_parent;
    HWND m_list;
    std::unique_ptr<app::LineIndex> m_index;
    std::uint64_t m_count = 0;
    std::uint64_t m_pendingLine = 0;
    std::uint64_t m_cacheFirst = 0;
    std::vector<app::FileLine> m_cache;
    std::wstring m_shown; // the text handed to the list last (it copies it at once)
};

} // namespace win32
