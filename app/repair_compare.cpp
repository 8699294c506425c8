/*
 * Shows one line of a file as it was and as mended, one above the other, with every differing
 * column tinted. Compare drops any earlier indexes, builds a LineIndex over each text, asks both
 * for the wanted line and starts a 25 ms timer. Poll returns early until both indexes know that
 * line. It then reads at most kShownBytes from each, frees the indexes, fills the two rows,
 * records the differing columns in m_changed and sets m_ready. Before and After read the two rows
 * back.
 */
#include "app/repair_compare.h"

#include "report/problem_text.h"
#include "ui_text/fonts.h"
#include "ui_text/texts.h"

#include <QLabel>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

namespace {

constexpr std::int32_t kCompareTitleText = 9183;
constexpr std::int32_t kCannotReadText = 9119;
constexpr int kPollMilliseconds = 25;
constexpr std::size_t kShownBytes = 4096;

// Maps each byte to the code point of the same value, using a middle dot for C0 controls and
// 0x7F–0x9F, so one byte stays one character and text column i matches byte i; for example "a\tb"
// becomes "a·b".
QString Latin1(const std::string& bytes)
{
    QString text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text.append(byte < 0x20 || (byte >= 0x7F && byte < 0xA0) ? QChar(0x00B7) : QChar(byte));
    }
    return text;
}

} // namespace

RepairCompare::RepairCompare(report::TextLookup loadText, QWidget* parent, engine::Disk* disk)
    : QWidget(parent), m_loadText(std::move(loadText)), m_disk(disk)
{
    setObjectName(QStringLiteral("RepairCompare"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_lines = new QPlainTextEdit(this);
    m_lines->setObjectName(QStringLiteral("RepairLines"));
    m_lines->setReadOnly(true);
    m_lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_lines->setFont(ui_text::FixedPitchFont(QStringLiteral("Courier New"), 9));
    // Fits exactly two text lines plus document margins, frame and 4 px of slack; the next line
    // adds the horizontal scroll bar, since NoWrap rows can scroll sideways.
    const int height = m_lines->fontMetrics().lineSpacing() * 2 +
                       static_cast<int>(m_lines->document()->documentMargin() * 2) +
                       m_lines->frameWidth() * 2 + 4;
    m_lines->setFixedHeight(height + m_lines->horizontalScrollBar()->sizeHint().height());
    layout->addWidget(m_title);
    layout->addWidget(m_lines);
    m_poll.setInterval(kPollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, [this] { Poll(); });
}

RepairCompare::~RepairCompare() = default;

void RepairCompare::Compare(const std::string& original, LineEndRule rule,
                            const std::string& mended, std::uint64_t line)
{
    m_poll.stop();
    m_ready = false;
    m_changed.clear();
    m_lines->clear();
    m_line = std::max<std::uint64_t>(line, 1);
    m_original = std::make_unique<LineIndex>(original, rule, m_disk);
    // The mended text is always split on carriage returns, whatever rule the original uses.
    m_mended = std::make_unique<LineIndex>(mended, LineEndRule::CarriageReturn, m_disk);
    m_original->Request(m_line);
    m_mended->Request(m_line);
    const auto title = m_loadText ? m_loadText(kCompareTitleText) : std::nullopt;
    m_title->setText(QString::fromStdString(
        ui_text::FillPlaceholders(title.value_or(std::string()), {std::to_string(m_line)})));
    m_poll.start();
    // Polls at once, so a line both indexes already know shows without waiting for the first tick.
    Poll();
}

void RepairCompare::Poll()
{
    if (!m_original || !m_mended || !m_original->Knows(m_line) || !m_mended->Knows(m_line))
        return;
    m_poll.stop();
    engine::SystemError error;
    auto before = m_original->ReadLines(m_line, 1, kShownBytes, error);
    // The mended line is read only if the original read worked, so error keeps the first failure.
    auto after = before ? m_mended->ReadLines(m_line, 1, kShownBytes, error) : std::nullopt;
    // Once read, the indexes are freed, and Poll does nothing until Compare builds new ones.
    m_original.reset();
    m_mended.reset();
    if (!before || !after) {
        const auto text = m_loadText ? m_loadText(kCannotReadText) : std::nullopt;
        m_lines->setPlainText(QString::fromStdString(ui_text::FillPlaceholders(
            text.value_or(std::string()), {report::SystemErrorText(error, m_loadText)})));
        m_ready = true;
        return;
    }
    const std::string was = before->empty() ? std::string() : before->front().Bytes;
    const std::string now = after->empty() ? std::string() : after->front().Bytes;
    m_lines->setPlainText(Latin1(was) + QLatin1Char('\n') + Latin1(now));
    // The columns that differ, on both lines.
    QList<QTextEdit::ExtraSelection> marks;
    QTextCharFormat changed;
    changed.setBackground(QColor(255, 160, 60));
    const std::size_t length = std::max(was.size(), now.size());
    // Compares byte by byte, and a column past the end of the shorter line counts as changed;
    // "abc" against "abXd" records columns 3 and 4.
    for (std::size_t i = 0; i < length; ++i) {
        if (i < was.size() && i < now.size() && was[i] == now[i])
            continue;
        m_changed.push_back(static_cast<int>(i + 1));
        for (int row = 0; row < 2; ++row) {
            const QTextBlock block = m_lines->document()->findBlockByNumber(row);
            // block.length() includes the block separator, so length() - 1 is the row's text
            // length; a column beyond a row's end is tinted only on the longer row.
            if (static_cast<int>(i) >= block.length() - 1)
                continue;
            QTextEdit::ExtraSelection mark;
            mark.format = changed;
            mark.cursor = QTextCursor(block);
            mark.cursor.setPosition(block.position() + static_cast<int>(i));
            mark.cursor.setPosition(block.position() + static_cast<int>(i) + 1,
                                    QTextCursor::KeepAnchor);
            marks.append(mark);
        }
    }
    m_lines->setExtraSelections(marks);
    m_ready = true;
}

// Returns an empty string while no line has been shown.
QString RepairCompare::Before() const
{
    return m_lines->document()->findBlockByNumber(0).text();
}

QString RepairCompare::After() const
{
    return m_lines->document()->findBlockByNumber(1).text();
}

} // namespace app
