/*
 * Builds the tip window as a tool window and keeps it above other windows. A white panel holds a
 * 32-pixel icon, a caption label and a word-wrapping tip label, each at a fixed place and each
 * showing plain text.
 */
#include "ui_text/tip_window.h"

#include <QLabel>

namespace ui_text {

TipWindow::TipWindow(const QIcon& icon, QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("frmTip"));
    resize(360, 160);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setGeometry(8, 8, 344, 144);
    picture->setAutoFillBackground(true);
    QPalette white = picture->palette();
    white.setColor(QPalette::Window, Qt::white);
    picture->setPalette(white);

    auto* image = new QLabel(picture);
    image->setObjectName(QStringLiteral("Image1"));
    image->setGeometry(8, 8, 32, 32);
    image->setPixmap(icon.pixmap(32, 32));

    auto* label = new QLabel(picture);
    label->setObjectName(QStringLiteral("Label1"));
    // Plain text, so a caption containing markup is shown as written rather than read as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(48, 8, 288, 24);

    auto* tip = new QLabel(picture);
    tip->setObjectName(QStringLiteral("lblTipText"));
    tip->setTextFormat(Qt::PlainText);
    tip->setWordWrap(true);
    // The tip area lies below the caption, and longer tips wrap within its 288 pixels.
    tip->setGeometry(48, 40, 288, 96);

    // The load handler: always on top.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

} // namespace ui_text
