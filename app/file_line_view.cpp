/*
 * Shows a window onto a possibly huge text file in a read-only, non-wrapping editor: one page of
 * 2*kLinesAround+1 lines, fetched through a LineIndex that reads the file in the background.
 * ShowLine, GoToLine, FollowScroll and the find bar all end in RequestPage. RequestPage either
 * loads at once or starts a timer that polls the index until the page's last line is known; Load
 * then fills the document and carries out a goal: mark a line, place the cursor, or keep the
 * scroll position. m_firstLine is the file line number of the first block, or 0 when no page is
 * shown, and m_bytes holds each shown line's raw bytes. Each action checks FileUnchanged first,
 * and the helper widgets paint by calling back into the view.
 */
#include "app/file_line_view.h"

#include "report/analysis_messages.h"
#include "report/problem_text.h"
#include "ui_text/fonts.h"
#include "ui_text/texts.h"

#include <QAction>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// Numbers of texts looked up through m_loadText for the placeholder and the find bar's messages.
constexpr std::int32_t kLookingForLineText = 9118;
constexpr std::int32_t kCannotReadText = 9119;
constexpr std::int32_t kFileChangedText = 9126;
constexpr std::int32_t kFindText = 9171;
constexpr std::int32_t kGoToLineText = 9172;
constexpr std::int32_t kSearchingText = 9173;
constexpr std::int32_t kNotFoundText = 9174;

// How often the view asks the index whether the line it waits for is found.
constexpr int kPollMilliseconds = 25;
// A line this near the page's edge is shown from a new page.
constexpr std::uint64_t kPageMargin = 30;

// The card's columns: the data part ends with column 72, the sequence number with column 80.
constexpr int kLastDataColumn = 72;
constexpr int kLastCardColumn = 80;

// Bytes that are no printable character (C0 and C1 controls, DEL) stand as this sign, set
// apart by their colours, so that every byte keeps one column.
constexpr char16_t kControlSign = 0x00B7;
// Appended after a line the index cut short. It takes a column of its own past the line's last
// byte.
constexpr char16_t kCutSign = 0x2026;

// C0 controls below 0x20, DEL at 0x7F, and C1 controls from 0x80 to 0x9F; bytes from 0xA0 up are
// shown as Latin-1 characters.
bool IsControlByte(unsigned char byte)
{
    return byte < 0x20 || (byte >= 0x7F && byte < 0xA0);
}

// Each byte becomes exactly one QChar, so column n of a block is byte n of the line. ApplyMarks,
// PlaceCursor and the highlighter all rely on this, and it is also why tabs are replaced rather
// than expanded.
QString ShownText(const std::string& bytes, bool cut)
{
    QString text;
    // The extra one leaves room for the cut sign.
    text.reserve(static_cast<qsizetype>(bytes.size()) + 1);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text.append(IsControlByte(byte) ? QChar(kControlSign) : QChar(byte));
    }
    if (cut)
        text.append(QChar(kCutSign));
    return text;
}

const QColor kMarkedLineColour(255, 243, 176);
const QColor kMarkedColumnColour(255, 160, 60);
const QColor kCardEndColour(40, 100, 200, 30);
const QColor kDataRuleColour(40, 100, 200, 140);
const QColor kCardRuleColour(200, 40, 40, 140);

} // namespace

// The columns' numbers over the text: a tick for each column, a longer one every fifth and
// tenth, and the numbers 1, 10, 20 ... 60, 72 and 80 (70 has its tick only, its number would
// run into 72's).
class ColumnRuler final : public QWidget
{
  public:
    // A child of the view; UpdateMarginWidth sets its geometry and PaintRuler does its painting.
    explicit ColumnRuler(FileLineView& view) : QWidget(&view), m_view(view)
    {
        setObjectName(QStringLiteral("ColumnRuler"));
    }

  protected:
    void paintEvent(QPaintEvent* event) override { m_view.PaintRuler(event); }

  private:
    FileLineView& m_view;
};

// The line numbers left of the text.
class LineNumberMargin final : public QWidget
{
  public:
    // The width hint follows MarginWidth, which grows with the number of digits in the page's last
    // line number.
    explicit LineNumberMargin(FileLineView& view) : QWidget(&view), m_view(view)
    {
        setObjectName(QStringLiteral("LineNumbers"));
    }
    QSize sizeHint() const override { return {m_view.MarginWidth(), 0}; }

  protected:
    void paintEvent(QPaintEvent* event) override { m_view.PaintMargin(event); }

  private:
    FileLineView& m_view;
};

// Colours the signs that stand for control bytes, from the bytes of each line.
class ControlByteHighlighter final : public QSyntaxHighlighter
{
  public:
    // Attached to the view's document, so it runs again for every block each time Load replaces
    // the text.
    ControlByteHighlighter(FileLineView& view) : QSyntaxHighlighter(view.document()), m_view(view)
    {
        m_format.setForeground(QColor(160, 0, 0));
        m_format.setBackground(QColor(255, 215, 215));
    }

  protected:
    // Works from m_bytes rather than from the block's text, because the shown text alone does not
    // say which signs came from control bytes. Blocks numbered beyond m_bytes are left alone.
    void highlightBlock(const QString&) override
    {
        const int number = currentBlock().blockNumber();
        if (number < 0 || static_cast<std::size_t>(number) >= m_view.m_bytes.size())
            return;
        const std::string& bytes = m_view.m_bytes[static_cast<std::size_t>(number)];
        std::size_t i = 0;
        while (i < bytes.size()) {
            if (!IsControlByte(static_cast<unsigned char>(bytes[i]))) {
                ++i;
                continue;
            }
            // Each run of consecutive control bytes gets a single setFormat call.
            const std::size_t start = i;
            while (i < bytes.size() && IsControlByte(static_cast<unsigned char>(bytes[i])))
                ++i;
            setFormat(static_cast<int>(start), static_cast<int>(i - start), m_format);
        }
    }

  private:
    FileLineView& m_view;
    QTextCharFormat m_format;
};

// `disk` may be null, and then every file check uses engine::SystemDisk(); `steps` is handed to
// each LineIndex the view creates.
FileLineView::FileLineView(report::TextLookup loadText, QWidget* parent, LineIndexSteps steps,
                           engine::Disk* disk)
    : QPlainTextEdit(parent), m_loadText(std::move(loadText)), m_steps(steps), m_disk(disk)
{
    setObjectName(QStringLiteral("LineView"));
    setReadOnly(true);
    // No wrapping, so each block is one file line and its columns line up with the ruler.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(ui_text::FixedPitchFont(QStringLiteral("Courier New"), 9));
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_margin = new LineNumberMargin(*this);
    new ControlByteHighlighter(*this);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateMarginWidth(); });
    // Keeps the line numbers in step with the text: they scroll by dy when the text scrolls, and
    // otherwise only the changed strip is repainted.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0)
            m_margin->scroll(0, dy);
        else
            m_margin->update(0, rect.y(), m_margin->width(), rect.height());
    });
    m_poll.setInterval(kPollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, [this] { Poll(); });
    m_searchPoll.setInterval(kPollMilliseconds);
    connect(&m_searchPoll, &QTimer::timeout, this, [this] { PollSearch(); });
    // Any watcher notification runs the full comparison, which clears the view only if the file's
    // facts really differ.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { FileUnchanged(); });
    // The view scrolled (the scroll bar moves without a signal when the keys scroll): the page
    // is looked at once the scrolling is painted.
    const auto scrolled = [this] {
        if (!m_followPending) {
            m_followPending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_followPending = false;
                    FollowScroll();
                },
                Qt::QueuedConnection);
        }
    };
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
    // Keyboard scrolling shows up here as an updateRequest with a nonzero dy.
    connect(this, &QPlainTextEdit::updateRequest, this, [scrolled](const QRect&, int dy) {
        if (dy != 0)
            scrolled();
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { m_ruler->update(); });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { ReportCursor(); });

    m_ruler = new ColumnRuler(*this);
    // The bar for Ctrl+F and Ctrl+G under the text.
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("FindBar"));
    m_bar->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(m_bar);
    layout->setContentsMargins(4, 2, 4, 2);
    m_barLabel = new QLabel(m_bar);
    m_barEdit = new QLineEdit(m_bar);
    m_barEdit->setObjectName(QStringLiteral("FindText"));
    m_barEdit->installEventFilter(this);
    m_barState = new QLabel(m_bar);
    m_barState->setObjectName(QStringLiteral("FindState"));
    m_barState->setTextFormat(Qt::PlainText);
    layout->addWidget(m_barLabel);
    layout->addWidget(m_barEdit, 1);
    layout->addWidget(m_barState, 1);
    m_bar->hide();
    // In find mode, Return searches again. In go-to mode, only a positive whole number is
    // accepted, so "0", "" or "12a" leave the bar open and move nothing.
    connect(m_barEdit, &QLineEdit::returnPressed, this, [this] {
        if (m_barFinds) {
            FindNext(m_barEdit->text());
            return;
        }
        bool number = false;
        const qulonglong line = m_barEdit->text().trimmed().toULongLong(&number);
        if (!number || line == 0)
            return;
        CloseBar();
        GoToLine(line);
    });
    // Window-wide shortcuts, so they also work while focus is in the bar's field.
    const auto shortcut = [this](const char* name, QKeySequence keys, auto command) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, command);
        addAction(action);
    };
    shortcut("actFind", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { OpenFindBar(); });
    shortcut("actGoToLine", QKeySequence(Qt::CTRL | Qt::Key_G), [this] { OpenGoToBar(); });
    // F3 repeats the last search, or opens the bar when there has been none.
    shortcut("actFindNext", QKeySequence(Qt::Key_F3), [this] {
        if (m_lastSearch.isEmpty())
            OpenFindBar();
        else
            FindNext(m_lastSearch);
    });
    UpdateMarginWidth();
}

FileLineView::~FileLineView() = default;

// Resets every piece of page, search and index state before looking at the new file, so nothing of
// the previous file remains. An empty path leaves the view empty and unwatched. The facts taken
// here are what FileUnchanged later compares against.
void FileLineView::SetFile(const std::string& path, LineEndRule rule)
{
    m_poll.stop();
    m_searchPoll.stop();
    m_search.reset();
    m_barState->clear();
    m_toEnd = false;
    m_index.reset();
    m_path = path;
    m_rule = rule;
    m_waiting = false;
    m_firstLine = 0;
    m_bytes.clear();
    m_pageReachesEnd = false;
    m_markedLine = 0;
    m_markedColumn = 0;
    m_stale = false;
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    m_facts = {};
    if (!path.empty()) {
        engine::SystemError error;
        // The error is not looked at; the facts returned become the baseline.
        m_facts = (m_disk ? *m_disk : engine::SystemDisk()).Examine(path, true, error);
        m_watcher.addPath(QFile::decodeName(QByteArray::fromStdString(path)));
    }
    setExtraSelections({});
    setPlaceholderText(QString());
    clear();
    UpdateMarginWidth();
}

// Returns true while the file still matches the facts taken in SetFile, and also with an empty
// path. The first difference in kind, device, inode, size or either time clears the page, index
// and search, shows the changed text and emits FileChanged. From then on, m_stale makes every call
// return false at once until SetFile runs again.
bool FileLineView::FileUnchanged()
{
    if (m_path.empty() || m_stale)
        return !m_stale;
    engine::SystemError error;
    const engine::PathFacts now =
        (m_disk ? *m_disk : engine::SystemDisk()).Examine(m_path, true, error);
    if (now.Kind == m_facts.Kind && now.Device == m_facts.Device && now.Inode == m_facts.Inode &&
        now.Size == m_facts.Size && now.ModifiedTime == m_facts.ModifiedTime &&
        now.ChangeTime == m_facts.ChangeTime)
        return true;
    // The index and the page belong to the file as it was: none of their lines is shown again.
    m_stale = true;
    m_poll.stop();
    m_searchPoll.stop();
    m_search.reset();
    m_toEnd = false;
    m_index.reset();
    m_waiting = false;
    m_firstLine = 0;
    m_bytes.clear();
    m_pageReachesEnd = false;
    m_markedLine = 0;
    m_markedColumn = 0;
    setExtraSelections({});
    clear();
    Say(kFileChangedText, QString());
    UpdateMarginWidth();
    emit FileChanged();
    return false;
}

void FileLineView::ShowLine(std::uint64_t line, std::uint32_t column)
{
    if (m_path.empty() || !FileUnchanged())
        return;
    if (!m_index)
        m_index = std::make_unique<LineIndex>(m_path, m_rule, m_disk, m_steps);
    m_toEnd = false;
    m_wantedLine = line;
    m_wantedColumn = line == 0 ? 0 : column;
    // On the page already, far enough from its edges: only the marks move.
    const std::uint64_t shown = m_bytes.size();
    if (line != 0 && m_firstLine != 0 && line >= m_firstLine && line < m_firstLine + shown &&
        (line - m_firstLine >= kPageMargin || m_firstLine == 1) &&
        (m_firstLine + shown - 1 - line >= kPageMargin || m_pageReachesEnd)) {
        m_poll.stop();
        m_waiting = false;
        Mark();
        return;
    }
    RequestPage(line, Goal::Mark);
}

void FileLineView::RequestPage(std::uint64_t around, Goal goal)
{
    m_goal = goal;
    const std::uint64_t target = std::max<std::uint64_t>(around, 1);
    m_wantedFirst = target > kLinesAround ? target - kLinesAround : 1;
    m_wantedLast = m_wantedFirst + 2 * kLinesAround;
    m_waiting = true;
    m_index->Request(m_wantedLast);
    if (m_index->Knows(m_wantedLast)) {
        Load();
        return;
    }
    // While the index reads on, a page being scrolled stays; any other goes.
    if (goal != Goal::Scroll) {
        m_firstLine = 0;
        m_bytes.clear();
        setExtraSelections({});
        clear();
        Say(kLookingForLineText, QString::number(target));
    }
    // Poll checks every kPollMilliseconds until the index knows m_wantedLast.
    m_poll.start();
}

// Moves the text cursor to `column` and selects `length` characters from there. It leaves
// m_wantedLine alone, so an earlier mark stays. For kLastLine it first waits until the index has
// finished, so the real last line is known; the line is then clamped between 1 and the line count,
// whenever the count is known.
void FileLineView::GoToLine(std::uint64_t line, std::uint32_t column, std::uint32_t length)
{
    if (m_path.empty() || !FileUnchanged())
        return;
    if (!m_index)
        m_index = std::make_unique<LineIndex>(m_path, m_rule, m_disk, m_steps);
    m_toEnd = false;
    if (line == kLastLine) {
        if (!m_index->Finished()) {
            // The index reads on to the file's end in its thread; the page stays meanwhile.
            m_index->Request(kLastLine);
            m_toEnd = true;
            m_waiting = true;
            m_poll.start();
            return;
        }
        // LinesFound is used when LineCount has no value.
        line = m_index->LineCount().value_or(m_index->LinesFound());
    }
    if (const auto count = m_index->LineCount())
        line = std::min(line, std::max<std::uint64_t>(*count, 1));
    line = std::max<std::uint64_t>(line, 1);
    m_cursorLine = line;
    // Column 0 becomes 1, the start of the line.
    m_cursorColumn = std::max<std::uint32_t>(column, 1);
    m_cursorLength = length;
    const std::uint64_t shown = m_bytes.size();
    if (m_firstLine != 0 && line >= m_firstLine && line < m_firstLine + shown &&
        (line - m_firstLine >= kPageMargin || m_firstLine == 1) &&
        (m_firstLine + shown - 1 - line >= kPageMargin || m_pageReachesEnd)) {
        m_poll.stop();
        m_waiting = false;
        PlaceCursor();
        // Scrolled back to column 1 before centring, so the cursor's column comes into view from
        // the left edge.
        horizontalScrollBar()->setValue(0);
        centerCursor();
        ensureCursorVisible();
        return;
    }
    RequestPage(line, Goal::Cursor);
}

// Serves two waits. The end-of-file wait of GoToLine(kLastLine) calls GoToLine again once the
// index is finished; the page wait of RequestPage loads once the page's last line is known. The
// timer is stopped before either action.
void FileLineView::Poll()
{
    if (!m_index)
        return;
    if (m_toEnd) {
        if (!m_index->Finished())
            return;
        m_poll.stop();
        m_toEnd = false;
        m_waiting = false;
        GoToLine(kLastLine);
        return;
    }
    if (!m_index->Knows(m_wantedLast))
        return;
    m_poll.stop();
    Load();
}

void FileLineView::FollowScroll()
{
    if (m_loading || m_waiting || m_firstLine == 0 || !m_index || m_bytes.empty())
        return;
    const std::uint64_t top = FirstVisibleLine();
    const std::uint64_t bottom = LastVisibleLine();
    const std::uint64_t last = m_firstLine + m_bytes.size() - 1;
    const bool nearStart = m_firstLine > 1 && top < m_firstLine + kPageMargin;
    const bool nearEnd = !m_pageReachesEnd && bottom + kPageMargin > last;
    if (!nearStart && !nearEnd)
        return;
    const std::uint64_t middle = top + (bottom - top) / 2;
    const std::uint64_t first = middle > kLinesAround ? middle - kLinesAround : 1;
    if (first == m_firstLine)
        return;
    // The top line and the cursor are remembered so that Load can put them back on the new page.
    m_scrollTop = top;
    m_cursorLine = CursorLine();
    m_cursorColumn = CursorColumn();
    m_cursorLength = 0;
    RequestPage(middle, Goal::Scroll);
}

// The text goes into the editor's placeholder, which shows only while the document is empty.
// Without a lookup or without the text, the bare value is shown.
void FileLineView::Say(std::int32_t textNumber, const QString& value)
{
    const auto text = m_loadText ? m_loadText(textNumber) : std::nullopt;
    setPlaceholderText(
        text ? QString::fromStdString(ui_text::FillPlaceholders(*text, {value.toStdString()}))
             : value);
}

// Reads the wanted range from the index, with each line capped at kShownBytes, and replaces the
// document. m_loading keeps CursorMoved quiet while the text and cursor are being set, and a
// single ReportCursor follows at the end.
void FileLineView::Load()
{
    m_waiting = false;
    if (!FileUnchanged())
        return;
    engine::SystemError error;
    auto lines =
        m_index->ReadLines(m_wantedFirst, m_wantedLast - m_wantedFirst + 1, kShownBytes, error);
    // An empty result together with a recorded index failure counts as a read error, so the
    // failure text is shown instead of an empty page.
    if (lines && lines->empty() && m_index->Failure()) {
        error = m_index->Failure();
        lines.reset();
    }
    m_bytes.clear();
    setExtraSelections({});
    if (!lines) {
        m_firstLine = 0;
        clear();
        Say(kCannotReadText, QString::fromStdString(report::SystemErrorText(error, m_loadText)));
        return;
    }
    const auto count = m_index->LineCount();
    // A line asked for beyond the file's end: its last lines.
    if (lines->empty() && count && *count != 0 && m_wantedFirst > 1) {
        if (m_goal != Goal::Mark)
            m_cursorLine = *count;
        RequestPage(*count, m_goal == Goal::Scroll ? Goal::Cursor : m_goal);
        return;
    }
    setPlaceholderText(QString());
    m_firstLine = lines->empty() ? 0 : lines->front().Number;
    // The page reaches the end when its last line is the counted last line. An empty page of a
    // counted file also counts as reaching it.
    m_pageReachesEnd = count && (lines->empty() || lines->back().Number == *count);
    QString text;
    for (std::size_t i = 0; i < lines->size(); ++i) {
        if (i != 0)
            text.append(QLatin1Char('\n'));
        text.append(ShownText((*lines)[i].Bytes, (*lines)[i].Cut));
        m_bytes.push_back(std::move((*lines)[i].Bytes));
    }
    // The horizontal position is saved before setPlainText, so that a Scroll goal can put it back
    // and the page keeps its column.
    const int across = horizontalScrollBar()->value();
    m_loading = true;
    setPlainText(text);
    UpdateMarginWidth();
    switch (m_goal) {
    case Goal::Mark:
        Mark();
        break;
    case Goal::Cursor:
        ApplyMarks();
        PlaceCursor();
        horizontalScrollBar()->setValue(0);
        centerCursor();
        ensureCursorVisible();
        break;
    case Goal::Scroll:
        ApplyMarks();
        PlaceCursor();
        // The vertical scroll value counts blocks here, so a remembered top line of 250 on a page
        // starting at 150 sets 100.
        verticalScrollBar()->setValue(static_cast<int>(
            std::clamp<std::uint64_t>(m_scrollTop, m_firstLine, m_firstLine + m_bytes.size()) -
            m_firstLine));
        horizontalScrollBar()->setValue(across);
        break;
    }
    m_loading = false;
    m_margin->update();
    ReportCursor();
}

// Rebuilds the extra selections when m_wantedLine lies on the page: a full-width highlight of the
// line and, when the column falls within the line's bytes, a highlight of the column. Returns a
// cursor at the column's start (or the line's start), and nothing when the line is off the page.
// m_markedLine and m_markedColumn record what was actually marked, which the margin uses for the
// bold number.
std::optional<QTextCursor> FileLineView::ApplyMarks()
{
    m_markedLine = 0;
    m_markedColumn = 0;
    QList<QTextEdit::ExtraSelection> marks;
    if (m_wantedLine == 0 || m_firstLine == 0 || m_wantedLine < m_firstLine ||
        m_wantedLine >= m_firstLine + m_bytes.size()) {
        setExtraSelections(marks);
        return std::nullopt;
    }
    const QTextBlock block =
        document()->findBlockByNumber(static_cast<int>(m_wantedLine - m_firstLine));
    QTextCursor cursor(block);
    m_markedLine = m_wantedLine;
    QTextEdit::ExtraSelection line;
    line.format.setBackground(kMarkedLineColour);
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    line.cursor = cursor;
    marks.append(line);
    const std::string& bytes = m_bytes[static_cast<std::size_t>(m_wantedLine - m_firstLine)];
    const std::size_t length = bytes.size();
    if (m_wantedColumn != 0 && m_wantedColumn <= length) {
        m_markedColumn = m_wantedColumn;
        // A column of a Directory entry's field marks the field's 8 columns (25 to 32, say),
        // one of a Parameter line's pointer to its entry columns 65 to 72.
        std::size_t first = m_wantedColumn;
        std::size_t last = m_wantedColumn;
        // The card rules apply only to a line long enough to have column 73, whose byte is the
        // section letter, and only to a column in the data part. Column 27 of a 'D' line gives
        // (26/8)*8+1 = 25, so columns 25 to 32 are marked.
        if (length >= kLastDataColumn + 1 && m_wantedColumn <= kLastDataColumn) {
            const char section = bytes[kLastDataColumn];
            if (section == 'D') {
                first = (m_wantedColumn - 1) / 8 * 8 + 1;
                last = first + 7;
            } else if (section == 'P' && m_wantedColumn >= 65) {
                first = 65;
                last = kLastDataColumn;
            }
        }
        QTextEdit::ExtraSelection column;
        column.format.setBackground(kMarkedColumnColour);
        column.cursor = QTextCursor(block);
        // Positions count from 0: the selection starts at first - 1 and ends just after column
        // `last`.
        column.cursor.setPosition(block.position() + static_cast<int>(first) - 1);
        column.cursor.setPosition(block.position() + static_cast<int>(last),
                                  QTextCursor::KeepAnchor);
        marks.append(column);
        cursor = column.cursor;
        cursor.clearSelection();
    }
    setExtraSelections(marks);
    m_margin->update();
    return cursor;
}

// Unlike PlaceCursor, this moves the text cursor onto the mark itself, without a selection, then
// centres it.
void FileLineView::Mark()
{
    auto cursor = ApplyMarks();
    if (!cursor) {
        // Line 0 (the whole file): its first line on top, nothing marked.
        if (m_wantedLine != 0 || m_firstLine == 0)
            return;
        cursor = QTextCursor(document()->firstBlock());
    }
    // The line in the middle of the view, and its column in sight.
    horizontalScrollBar()->setValue(0);
    setTextCursor(*cursor);
    centerCursor();
    ensureCursorVisible();
    m_margin->update();
}

// Puts the cursor at m_cursorLine and m_cursorColumn, selecting m_cursorLength characters when
// that is nonzero. A line off the page falls back to the remembered top line, clamped into the
// page. A column past the line's end stops at the end, so column 90 of a 60-character line lands
// after character 60; a selection is cut at the end in the same way.
void FileLineView::PlaceCursor()
{
    if (m_firstLine == 0 || m_bytes.empty())
        return;
    const std::uint64_t last = m_firstLine + m_bytes.size() - 1;
    std::uint64_t line = m_cursorLine;
    if (line < m_firstLine || line > last)
        line = std::clamp(m_scrollTop, m_firstLine, last);
    const QTextBlock block = document()->findBlockByNumber(static_cast<int>(line - m_firstLine));
    const int room = block.length() - 1;
    const int column = std::min(static_cast<int>(m_cursorColumn) - 1, room);
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + std::max(column, 0));
    if (m_cursorLength != 0)
        cursor.setPosition(block.position() +
                               std::min(column + static_cast<int>(m_cursorLength), room),
                           QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

// The cursor's file line, or 0 when no page is shown. CursorColumn likewise counts from 1, and
// gives 0 with no page.
std::uint64_t FileLineView::CursorLine() const
{
    return m_firstLine == 0 ? 0
                            : m_firstLine + static_cast<std::uint64_t>(textCursor().blockNumber());
}

std::uint32_t FileLineView::CursorColumn() const
{
    return m_firstLine == 0 ? 0 : static_cast<std::uint32_t>(textCursor().positionInBlock() + 1);
}

std::uint64_t FileLineView::FirstVisibleLine() const
{
    return m_firstLine == 0
               ? 0
               : m_firstLine + static_cast<std::uint64_t>(firstVisibleBlock().blockNumber());
}

// Walks on from the first visible block until a block's top is below the viewport, so a bottom
// line that is only partly shown still counts.
std::uint64_t FileLineView::LastVisibleLine() const
{
    if (m_firstLine == 0)
        return 0;
    QTextBlock block = firstVisibleBlock();
    std::uint64_t last = FirstVisibleLine();
    for (; block.isValid(); block = block.next()) {
        const QRectF place = blockBoundingGeometry(block).translated(contentOffset());
        if (place.top() >= viewport()->height())
            break;
        last = m_firstLine + static_cast<std::uint64_t>(block.blockNumber());
    }
    return last;
}

void FileLineView::ReportCursor()
{
    // Quiet during Load, so listeners get a single report once the page has settled.
    if (!m_loading)
        emit CursorMoved(CursorLine(), CursorColumn());
}

// Starts a LineSearch for `text`, taken as Latin-1 bytes, from the cursor's place; PollSearch
// picks up the result later. The index's NearestStart supplies a line and byte offset for the
// search to begin reading from.
void FileLineView::FindNext(const QString& text)
{
    if (text.isEmpty() || m_path.empty() || !FileUnchanged())
        return;
    if (!m_index)
        m_index = std::make_unique<LineIndex>(m_path, m_rule, m_disk, m_steps);
    m_lastSearch = text;
    SearchFrom from;
    // With no page shown, the search starts from SearchFrom's own defaults.
    if (const std::uint64_t line = CursorLine(); line != 0) {
        const QTextCursor cursor = textCursor();
        from.Line = line;
        // After the match selected, or from the cursor's own column.
        from.Column = cursor.hasSelection()
                          ? static_cast<std::uint32_t>(cursor.selectionStart() -
                                                       cursor.block().position() + 1)
                          : static_cast<std::uint32_t>(cursor.positionInBlock());
    }
    const auto [startLine, startOffset] = m_index->NearestStart(from.Line);
    from.StartLine = startLine;
    from.StartOffset = startOffset;
    // The old search is released before the next one is created.
    m_search.reset();
    m_search = std::make_unique<LineSearch>(m_path, m_rule, text.toLatin1().toStdString(), from,
                                            kShownBytes, m_disk);
    const auto searching = m_loadText ? m_loadText(kSearchingText) : std::nullopt;
    m_barState->setText(QString::fromStdString(searching.value_or(std::string())));
    m_searchPoll.start();
}

// Once the search is done, a hit moves the cursor there with the searched text selected. Otherwise
// the bar shows the read error or the not-found text, with the search text filled in.
void FileLineView::PollSearch()
{
    if (!m_search || !m_search->Done())
        return;
    m_searchPoll.stop();
    const auto hit = m_search->Hit();
    const engine::SystemError failure = m_search->Failure();
    m_search.reset();
    if (hit) {
        m_barState->clear();
        // The text went to Latin-1 at one byte per character, so its QChar length equals the
        // number of bytes searched.
        GoToLine(hit->Line, hit->Column, static_cast<std::uint32_t>(m_lastSearch.size()));
        return;
    }
    const std::int32_t number = failure ? kCannotReadText : kNotFoundText;
    const QString value = failure
                              ? QString::fromStdString(report::SystemErrorText(failure, m_loadText))
                              : m_lastSearch;
    const auto text = m_loadText ? m_loadText(number) : std::nullopt;
    m_barState->setText(
        text ? QString::fromStdString(ui_text::FillPlaceholders(*text, {value.toStdString()}))
             : value);
}

QString FileLineView::BarMessage() const
{
    return m_barState->text();
}

// The field is filled from the selection, else from the last search, else keeps what it had. It is
// then selected, so typing replaces it.
void FileLineView::OpenFindBar()
{
    m_barFinds = true;
    const auto label = m_loadText ? m_loadText(kFindText) : std::nullopt;
    m_barLabel->setText(QString::fromStdString(label.value_or(std::string())));
    if (textCursor().hasSelection())
        m_barEdit->setText(textCursor().selectedText());
    else if (!m_lastSearch.isEmpty())
        m_barEdit->setText(m_lastSearch);
    m_barState->clear();
    m_bar->show();
    // The viewport's bottom margin grows to make room for the bar now that it is visible.
    UpdateMarginWidth();
    m_barEdit->selectAll();
    m_barEdit->setFocus();
}

void FileLineView::OpenGoToBar()
{
    m_barFinds = false;
    const auto label = m_loadText ? m_loadText(kGoToLineText) : std::nullopt;
    m_barLabel->setText(QString::fromStdString(label.value_or(std::string())));
    m_barEdit->clear();
    m_barState->clear();
    m_bar->show();
    UpdateMarginWidth();
    m_barEdit->setFocus();
}

void FileLineView::CloseBar()
{
    m_bar->hide();
    UpdateMarginWidth();
    setFocus();
}

// Escape in the bar's field closes the bar and is consumed, so the line edit never sees it.
bool FileLineView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_barEdit && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        CloseBar();
        return true;
    }
    return QPlainTextEdit::eventFilter(watched, event);
}

// The document holds only one page, so these two keys go through GoToLine, which may load another
// page or wait for the index to reach the end.
void FileLineView::keyPressEvent(QKeyEvent* event)
{
    // The file's first and last lines, not the page's.
    if (event->matches(QKeySequence::MoveToStartOfDocument)) {
        GoToLine(1);
        return;
    }
    if (event->matches(QKeySequence::MoveToEndOfDocument)) {
        GoToLine(kLastLine);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// The shown text of a file line on the current page, control and cut signs included; empty when
// the line is off the page.
QString FileLineView::LineText(std::uint64_t line) const
{
    if (m_firstLine == 0 || line < m_firstLine || line >= m_firstLine + m_bytes.size())
        return QString();
    return document()->findBlockByNumber(static_cast<int>(line - m_firstLine)).text();
}

// True only for a line wholly inside the viewport; a line cut off at either edge counts as not
// visible.
bool FileLineView::LineIsVisible(std::uint64_t line) const
{
    if (m_firstLine == 0 || line < m_firstLine || line >= m_firstLine + m_bytes.size())
        return false;
    const QTextBlock block = document()->findBlockByNumber(static_cast<int>(line - m_firstLine));
    const QRectF place = blockBoundingGeometry(block).translated(contentOffset());
    return place.top() >= 0 && place.bottom() <= viewport()->height();
}

// The left edge of `column` in viewport coordinates, from the width of '0' in the view's font.
// Column 1 sits at the document margin, shifted by the horizontal scroll.
qreal FileLineView::ColumnX(int column) const
{
    const qreal width = QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0'));
    return contentOffset().x() + document()->documentMargin() + (column - 1) * width;
}

int FileLineView::MarginWidth() const
{
    const std::uint64_t last = m_firstLine == 0 ? 1 : m_firstLine + m_bytes.size();
    const int digits = std::max(3, static_cast<int>(std::to_string(last).size()));
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

// The widget width that shows `columns` characters without scrolling. It reserves a six-digit
// margin whatever the current one is, and adds the document margins, the frame, the scroll bar and
// the cursor.
int FileLineView::WidthForColumns(int columns) const
{
    const int margin = 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * 6;
    const int text = fontMetrics().horizontalAdvance(QString(columns, QLatin1Char('0')));
    const int document = 2 * static_cast<int>(std::ceil(this->document()->documentMargin()));
    return margin + text + document + 2 * frameWidth() + verticalScrollBar()->sizeHint().width() +
           cursorWidth();
}

// Sets the viewport's margins: line numbers on the left, the ruler on top, and the bar at the
// bottom while it is shown. It then places the three child widgets in those margins around the
// viewport's new geometry, so it runs whenever the page, the bar or the size changes.
void FileLineView::UpdateMarginWidth()
{
    const int ruler = fontMetrics().height() + 6;
    const int bar = m_bar->isVisible() ? m_bar->sizeHint().height() : 0;
    setViewportMargins(MarginWidth(), ruler, 0, bar);
    const QRect area = contentsRect();
    const QRect text = viewport()->geometry();
    m_margin->setGeometry(QRect(area.left(), text.top(), MarginWidth(), text.height()));
    m_margin->update();
    m_ruler->setGeometry(QRect(text.left(), area.top(), text.width(), ruler));
    m_ruler->update();
    m_bar->setGeometry(QRect(area.left(), text.bottom() + 1, text.right() + 1 - area.left(), bar));
}

// Each tick sits in the middle of its column. Ticks are 6 high at columns 1, 72, 80 and every
// tenth, 4 at the other fifths, and 2 elsewhere. Columns 72 and 80 take their rule colours for
// both tick and number.
void FileLineView::PaintRuler(QPaintEvent* event)
{
    QPainter painter(m_ruler);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    const qreal half = (ColumnX(2) - ColumnX(1)) / 2;
    const int height = m_ruler->height();
    painter.setFont(font());
    for (int column = 1; column <= kLastCardColumn; ++column) {
        const qreal x = ColumnX(column) + half;
        const bool edge = column == kLastDataColumn || column == kLastCardColumn;
        const int tick = column % 10 == 0 || column == 1 || edge ? 6 : column % 5 == 0 ? 4 : 2;
        painter.setPen(column == kLastDataColumn   ? kDataRuleColour
                       : column == kLastCardColumn ? kCardRuleColour
                                                   : palette().color(QPalette::PlaceholderText));
        painter.drawLine(QPointF(x, height - tick), QPointF(x, height));
        if ((column % 10 == 0 && column != 70) || column == 1 || edge) {
            painter.setPen(edge ? painter.pen().color() : palette().color(QPalette::WindowText));
            painter.drawText(QPointF(ColumnX(column), height - tick - 2), QString::number(column));
        }
    }
}

void FileLineView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    UpdateMarginWidth();
}

// Draws over the text after the base paint: a tinted band over columns 73 to 80, and rules at the
// left edges of columns 73 and 81. Nothing is drawn while no page is shown.
void FileLineView::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    if (m_firstLine == 0)
        return;
    // The section letter and sequence number set apart, and the card's two edges.
    QPainter painter(viewport());
    const qreal dataEnd = ColumnX(kLastDataColumn + 1);
    const qreal cardEnd = ColumnX(kLastCardColumn + 1);
    const qreal height = viewport()->height();
    painter.fillRect(QRectF(dataEnd, 0, cardEnd - dataEnd, height), kCardEndColour);
    painter.setPen(kDataRuleColour);
    painter.drawLine(QPointF(dataEnd, 0), QPointF(dataEnd, height));
    painter.setPen(kCardRuleColour);
    painter.drawLine(QPointF(cardEnd, 0), QPointF(cardEnd, height));
}

// Numbers only the visible blocks that meet the repainted strip, right-aligned, with the marked
// line's number in bold.
void FileLineView::PaintMargin(QPaintEvent* event)
{
    QPainter painter(m_margin);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    if (m_firstLine == 0)
        return;
    QTextBlock block = firstVisibleBlock();
    const int width = m_margin->width() - 4;
    QFont bold = font();
    bold.setBold(true);
    while (block.isValid()) {
        const QRectF place = blockBoundingGeometry(block).translated(contentOffset());
        if (place.top() > event->rect().bottom())
            break;
        if (block.isVisible() && place.bottom() >= event->rect().top()) {
            const std::uint64_t number =
                m_firstLine + static_cast<std::uint64_t>(block.blockNumber());
            const bool marked = number == m_markedLine;
            painter.setFont(marked ? bold : font());
            painter.setPen(
                palette().color(marked ? QPalette::WindowText : QPalette::PlaceholderText));
            painter.drawText(QRectF(0, place.top(), width, place.height()),
                             Qt::AlignRight | Qt::AlignVCenter, QString::number(number));
        }
        block = block.next();
    }
}

} // namespace app
