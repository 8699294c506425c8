#pragma once

// FileLineView: the file's text beside the analysis tree, read only, a page of a few hundred
// lines at a time. Line numbers stand in a margin, a ruler over the text numbers the columns,
// the card's columns 73 to 80 (section letter and sequence number) are set apart, a rule marks
// the right edge of columns 72 and 80, and the line of a finding and its column are marked. The
// lines come from a LineIndex, so a file of any size is never loaded whole; while the index
// looks for a line, the view says so and shows the line once it is found.
//
// The whole file can be read: scrolling near the page's edge (wheel, keys, scroll bar) reads
// the next page around the lines on view, once the index has found them; Ctrl+Home and Ctrl+End
// go to the file's first and last line, Ctrl+G to a line, Ctrl+F looks for a text (Enter or F3
// for the next match, going round at the end). The window never waits for the file.

#include "app/line_index.h"
#include "app/line_search.h"
#include "engine/io/disk.h"
#include "report/analysis_tree.h"

#include <QFileSystemWatcher>
#include <QPlainTextEdit>
#include <QTimer>

class QAction;
class QLabel;
class QLineEdit;

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

class FileLineView final : public QPlainTextEdit
{
    Q_OBJECT

  public:
    // Lines read before and after the one shown.
    static constexpr std::uint64_t kLinesAround = 100;
    // The bytes shown of one line; a longer line ends in "…".
    static constexpr std::size_t kShownBytes = 4096;

    // `steps` and `disk` (the system's when null; it must outlive the view) for the index of
    // each file shown.
    explicit FileLineView(report::TextLookup loadText, QWidget* parent = nullptr,
                          LineIndexSteps steps = {}, engine::Disk* disk = nullptr);
    ~FileLineView() override;

    // The file whose lines are shown, its lines ending by `rule`; "" shows nothing. Nothing is
    // read before ShowLine. The file is watched from now on (its identity, size, time of last
    // write and change time, as the checker compares them): once it changed, the view shows no
    // line of it, says so and emits FileChanged.
    void SetFile(const std::string& path, LineEndRule rule);
    // Whether the file changed since SetFile: its lines are then no longer shown.
    bool Stale() const { return m_stale; }
    const std::string& File() const { return m_path; }

    // Shows line `line` (1 for the first) in the middle of the view, marks it and, when `column`
    // is not 0, its column; line 0 shows the file's first lines and marks nothing.
    void ShowLine(std::uint64_t line, std::uint32_t column);

    // What is on view, for the tests and the screenshots.
    // A line was asked for and is not on view yet.
    bool Waiting() const { return m_waiting; }
    std::uint64_t MarkedLine() const { return m_markedLine; }
    std::uint32_t MarkedColumn() const { return m_markedColumn; }
    // The number of the first line on the view's page (0 when there is none).
    std::uint64_t FirstLineNumber() const { return m_firstLine; }
    // The text shown for a line of the file; a null string when it is not on the page.
    QString LineText(std::uint64_t line) const;
    // Whether the line is within the part of the page that can be seen.
    bool LineIsVisible(std::uint64_t line) const;
    // The left edge of a column (1 for the first) in the viewport's coordinates.
    qreal ColumnX(int column) const;
    int MarginWidth() const;
    // The view's width that shows `columns` columns of text whole, beside line numbers of up to
    // six digits and the vertical scroll bar.
    int WidthForColumns(int columns) const;
    const LineIndex* Index() const { return m_index.get(); }

    // Puts the cursor on line `line` (kLastLine: the file's last line) in the middle of the view,
    // `length` columns from `column` selected; the finding's marks stay as they are.
    static constexpr std::uint64_t kLastLine = UINT64_MAX;
    void GoToLine(std::uint64_t line, std::uint32_t column = 1, std::uint32_t length = 0);
    // The next match of `text` after the cursor (the selection's start), going round at the
    // file's end; the search runs on its own thread and selects the match it finds.
    void FindNext(const QString& text);
    // The bar under the text for Ctrl+F (find) and Ctrl+G (go to line); Escape closes it.
    void OpenFindBar();
    void OpenGoToBar();
    QLineEdit* BarEdit() const { return m_barEdit; }
    // What the bar says of the last search ("" while none failed).
    QString BarMessage() const;
    bool Searching() const { return m_search != nullptr; }
    // The cursor's line and column (1 for the first; line 0 when no line is on view).
    std::uint64_t CursorLine() const;
    std::uint32_t CursorColumn() const;
    // The file's first and last line on view.
    std::uint64_t FirstVisibleLine() const;
    std::uint64_t LastVisibleLine() const;
    QWidget* Ruler() const { return m_ruler; }

  signals:
    // The file changed since SetFile (emitted once per file).
    void FileChanged();
    // The cursor moved to `line` and `column` (line 0: no line is on view).
    void CursorMoved(quint64 line, quint32 column);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class LineNumberMargin;
    friend class ControlByteHighlighter;
    friend class ColumnRuler;

    // What the page being read is for.
    enum class Goal
    {
        Mark,   // a finding's line, marked and in the middle
        Cursor, // the cursor's line (Go to line, a match), in the middle
        Scroll, // the lines on view, kept where they stand
    };

    void PaintMargin(QPaintEvent* event);
    void PaintRuler(QPaintEvent* event);
    void UpdateMarginWidth();
    void Poll();
    void PollSearch();
    // Asks for the page from `first` for `goal`, read once the index knows it.
    void RequestPage(std::uint64_t around, Goal goal);
    // Reads the page for the line asked for and shows it.
    void Load();
    void Mark();
    // Puts the finding's marks on the page; the cursor at the mark when it is there.
    std::optional<QTextCursor> ApplyMarks();
    void PlaceCursor();
    // Reads the next page once the lines on view come near the page's edge.
    void FollowScroll();
    void ReportCursor();
    void CloseBar();
    void Say(std::int32_t textNumber, const QString& value);
    // Whether the file is still the one SetFile saw; once it is not, the view goes stale.
    bool FileUnchanged();

    report::TextLookup m_loadText;
    LineIndexSteps m_steps;
    engine::Disk* m_disk;
    std::string m_path;
    LineEndRule m_rule = LineEndRule::CarriageReturn;
    std::unique_ptr<LineIndex> m_index;
    QTimer m_poll;
    QFileSystemWatcher m_watcher;
    engine::PathFacts m_facts; // the file as SetFile saw it
    bool m_stale = false;
    QWidget* m_margin = nullptr;

    std::uint64_t m_wantedLine = 0;
    std::uint32_t m_wantedColumn = 0;
    std::uint64_t m_wantedFirst = 0;
    std::uint64_t m_wantedLast = 0;
    bool m_waiting = false;
    Goal m_goal = Goal::Mark;
    std::uint64_t m_cursorLine = 0; // Goal::Cursor and Goal::Scroll: where the cursor goes
    std::uint32_t m_cursorColumn = 1;
    std::uint32_t m_cursorLength = 0;
    std::uint64_t m_scrollTop = 0; // Goal::Scroll: the line on top of the view
    bool m_loading = false;
    bool m_followPending = false;
    bool m_toEnd = false; // waiting for the index to reach the file's end (Ctrl+End)

    QWidget* m_ruler = nullptr;
    QWidget* m_bar = nullptr;
    QLabel* m_barLabel = nullptr;
    QLineEdit* m_barEdit = nullptr;
    QLabel* m_barState = nullptr;
    bool m_barFinds = true; // the bar finds a text (else it goes to a line)
    QString m_lastSearch;
    std::unique_ptr<LineSearch> m_search;
    QTimer m_searchPoll;

    std::uint64_t m_firstLine = 0;    // the page's first line, 0 for none
    std::vector<std::string> m_bytes; // the bytes shown of each line of the page
    bool m_pageReachesEnd = false;    // the page ends with the file's last line
    std::uint64_t m_markedLine = 0;
    std::uint32_t m_markedColumn = 0;
};

} // namespace app
