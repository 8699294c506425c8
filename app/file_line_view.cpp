#include "app/file_line_view.h"

#include "report/analysis_messages.h"
#include "report/problem_text.h"
#include "ui_text/fonts.h"
#include "ui_text/texts.h"

#include <QFile>
#include <QPainter>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>

#include <algorithm>

namespace app {

namespace {

constexpr std::int32_t kLookingForLineText = 9118;
constexpr std::int32_t kCannotReadText = 9119;
constexpr std::int32_t kFileChangedText = 9126;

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
constexpr char16_t kCutSign = 0x2026;

bool IsControlByte(unsigned char byte)
{
    return byte < 0x20 || (byte >= 0x7F && byte < 0xA0);
}

QString ShownText(const std::string& bytes, bool cut)
{
    QString text;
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

// The line numbers left of the text.
class LineNumberMargin final : public QWidget
{
  public:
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
    ControlByteHighlighter(FileLineView& view) : QSyntaxHighlighter(view.document()), m_view(view)
    {
        m_format.setForeground(QColor(160, 0, 0));
        m_format.setBackground(QColor(255, 215, 215));
    }

  protected:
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

FileLineView::FileLineView(report::TextLookup loadText, QWidget* parent, LineIndexSteps steps,
                           engine::Disk* disk)
    : QPlainTextEdit(parent), m_loadText(std::move(loadText)), m_steps(steps), m_disk(disk)
{
    setObjectName(QStringLiteral("LineView"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(ui_text::FixedPitchFont(QStringLiteral("Courier New"), 9));
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_margin = new LineNumberMargin(*this);
    new ControlByteHighlighter(*this);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateMarginWidth(); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0)
            m_margin->scroll(0, dy);
        else
            m_margin->update(0, rect.y(), m_margin->width(), rect.height());
    });
    m_poll.setInterval(kPollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, [this] { Poll(); });
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { FileUnchanged(); });
    UpdateMarginWidth();
}

FileLineView::~FileLineView() = default;

void FileLineView::SetFile(const std::string& path, LineEndRule rule)
{
    m_poll.stop();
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
        m_facts = (m_disk ? *m_disk : engine::SystemDisk()).Examine(path, true, error);
        m_watcher.addPath(QFile::decodeName(QByteArray::fromStdString(path)));
    }
    setExtraSelections({});
    setPlaceholderText(QString());
    clear();
    UpdateMarginWidth();
}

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
    const std::uint64_t target = std::max<std::uint64_t>(line, 1);
    m_wantedFirst = target > kLinesAround ? target - kLinesAround : 1;
    m_wantedLast = m_wantedFirst + 2 * kLinesAround;
    m_waiting = true;
    m_index->Request(m_wantedLast);
    if (m_index->Knows(m_wantedLast)) {
        Load();
        return;
    }
    m_firstLine = 0;
    m_bytes.clear();
    setExtraSelections({});
    clear();
    Say(kLookingForLineText, QString::number(target));
    m_poll.start();
}

void FileLineView::Poll()
{
    if (!m_index || !m_index->Knows(m_wantedLast))
        return;
    m_poll.stop();
    Load();
}

void FileLineView::Say(std::int32_t textNumber, const QString& value)
{
    const auto text = m_loadText ? m_loadText(textNumber) : std::nullopt;
    setPlaceholderText(
        text ? QString::fromStdString(ui_text::FillPlaceholders(*text, {value.toStdString()}))
             : value);
}

void FileLineView::Load()
{
    m_waiting = false;
    if (!FileUnchanged())
        return;
    engine::SystemError error;
    auto lines =
        m_index->ReadLines(m_wantedFirst, m_wantedLast - m_wantedFirst + 1, kShownBytes, error);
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
    setPlaceholderText(QString());
    m_firstLine = lines->empty() ? 0 : lines->front().Number;
    const auto count = m_index->LineCount();
    m_pageReachesEnd = count && (lines->empty() || lines->back().Number == *count);
    QString text;
    for (std::size_t i = 0; i < lines->size(); ++i) {
        if (i != 0)
            text.append(QLatin1Char('\n'));
        text.append(ShownText((*lines)[i].Bytes, (*lines)[i].Cut));
        m_bytes.push_back(std::move((*lines)[i].Bytes));
    }
    setPlainText(text);
    UpdateMarginWidth();
    Mark();
}

void FileLineView::Mark()
{
    m_markedLine = 0;
    m_markedColumn = 0;
    QList<QTextEdit::ExtraSelection> marks;
    const std::uint64_t target = std::max<std::uint64_t>(m_wantedLine, 1);
    if (m_firstLine == 0 || target < m_firstLine || target >= m_firstLine + m_bytes.size()) {
        setExtraSelections(marks);
        return;
    }
    const QTextBlock block = document()->findBlockByNumber(static_cast<int>(target - m_firstLine));
    QTextCursor cursor(block);
    if (m_wantedLine != 0) {
        m_markedLine = m_wantedLine;
        QTextEdit::ExtraSelection line;
        line.format.setBackground(kMarkedLineColour);
        line.format.setProperty(QTextFormat::FullWidthSelection, true);
        line.cursor = cursor;
        marks.append(line);
        const std::size_t length = m_bytes[static_cast<std::size_t>(target - m_firstLine)].size();
        if (m_wantedColumn != 0 && m_wantedColumn <= length) {
            m_markedColumn = m_wantedColumn;
            QTextEdit::ExtraSelection column;
            column.format.setBackground(kMarkedColumnColour);
            column.cursor = QTextCursor(block);
            column.cursor.setPosition(block.position() + static_cast<int>(m_wantedColumn) - 1);
            column.cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
            marks.append(column);
            cursor = column.cursor;
            cursor.clearSelection();
        }
    }
    setExtraSelections(marks);
    // The line in the middle of the view, and its column in sight.
    horizontalScrollBar()->setValue(0);
    setTextCursor(cursor);
    centerCursor();
    ensureCursorVisible();
    m_margin->update();
}

QString FileLineView::LineText(std::uint64_t line) const
{
    if (m_firstLine == 0 || line < m_firstLine || line >= m_firstLine + m_bytes.size())
        return QString();
    return document()->findBlockByNumber(static_cast<int>(line - m_firstLine)).text();
}

bool FileLineView::LineIsVisible(std::uint64_t line) const
{
    if (m_firstLine == 0 || line < m_firstLine || line >= m_firstLine + m_bytes.size())
        return false;
    const QTextBlock block = document()->findBlockByNumber(static_cast<int>(line - m_firstLine));
    const QRectF place = blockBoundingGeometry(block).translated(contentOffset());
    return place.top() >= 0 && place.bottom() <= viewport()->height();
}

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

void FileLineView::UpdateMarginWidth()
{
    setViewportMargins(MarginWidth(), 0, 0, 0);
    const QRect area = contentsRect();
    m_margin->setGeometry(QRect(area.left(), area.top(), MarginWidth(), area.height()));
    m_margin->update();
}

void FileLineView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    UpdateMarginWidth();
}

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
