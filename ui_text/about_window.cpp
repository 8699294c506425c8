#include "ui_text/about_window.h"

#include "ui_text/fonts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace ui_text {
namespace {

// The window was laid out in twips; at 96 dots per inch 15 twips make one pixel.
constexpr int Px(int twips)
{
    return twips / 15;
}

QRect TwipRect(int left, int top, int width, int height)
{
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

QLabel* AddLabel(QWidget* parent, const char* name, const QRect& place, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(place);
    return label;
}

constexpr int kSeparatorTop = 1080;

} // namespace

ApplicationVersion ProgramVersion()
{
    return {BREVANTIX_VERSION_MAJOR, BREVANTIX_VERSION_MINOR, BREVANTIX_VERSION_REVISION};
}

QString VersionLine(const QString& text502, ApplicationVersion version)
{
    return text502 + QLatin1Char(' ') + QString::number(version.Major) + QLatin1Char('.') +
           QString::number(version.Minor) + QLatin1Char('.') + QString::number(version.Revision);
}

QString WarrantyText()
{
    return QStringLiteral(
        "This software and its written materials are provided as they are, without warranty of "
        "any kind. The author gives no warranty or guarantee that their use, or its results, "
        "are correct, accurate, reliable, current or otherwise. You bear the entire risk as to "
        "results and performance. Neither the author nor anyone involved in making or "
        "delivering it is liable for any direct, indirect, consequential or incidental damages "
        "arising from its use or from the inability to use it, even if advised of them. By "
        "using it you acknowledge that you have read the limited warranty in the file "
        "\"License.txt\", understand it and agree to be bound by its terms and conditions");
}

AboutWindow::AboutWindow(TextSource texts, const QIcon& icon, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_texts(std::move(texts))
{
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(icon);
    setAutoFillBackground(true);
    // Room for every control's design place, with the design width.
    setFixedSize(Px(7710), Px(4695 + 120));

    QFont titleFont = ProportionalFont(QStringLiteral("MS Sans Serif"), 12);
    titleFont.setBold(true);
    titleFont.setItalic(true);
    const QFont labelFont = ProportionalFont(QStringLiteral("MS Sans Serif"), 12);

    m_title = AddLabel(this, "lblTitle", TwipRect(120, 120, 3285, 480), QString());
    m_title->setFont(titleFont);
    QPalette black = m_title->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    m_title->setPalette(black);
    m_version = AddLabel(this, "lblVersion", TwipRect(3720, 120, 3015, 345), QString());
    m_version->setFont(labelFont);
    QLabel* language =
        AddLabel(this, "lblLangue", TwipRect(3720, 600, 3015, 345), QStringLiteral("Langue"));
    language->setFont(labelFont);

    QLabel* image = AddLabel(this, "Image1", TwipRect(480, 1680, 480, 480), QString());
    image->setPixmap(icon.pixmap(32, 32));

    QLabel* warranty = AddLabel(this, "Warranty", TwipRect(2520, 1200, 5055, 3495), WarrantyText());
    warranty->setFont(FixedPitchFont(QStringLiteral("Terminal"), 9));
    warranty->setWordWrap(true);
    warranty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    warranty->setFrameStyle(QFrame::Box | QFrame::Plain);
    warranty->setLineWidth(1);

    Load();
}

void AboutWindow::Load()
{
    const QString title = QString::fromLatin1(kApplicationTitle);
    const auto text = [this](std::int32_t number) {
        return QString::fromStdString(m_texts(number).value_or(std::string()));
    };
    setWindowTitle(text(501) + QLatin1Char(' ') + title);
    m_version->setText(VersionLine(text(502), ProgramVersion()));
    m_title->setText(title);
}

void AboutWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AboutWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    const int y = Px(kSeparatorTop);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(0, y, Px(7560), y);
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.drawLine(Px(120), y, Px(7560), y);
}

} // namespace ui_text
