/*
 * Builds fonts by family name and point size; only the fixed-pitch request checks what the system
 * matched and falls back, keeping the requested size.
 */
#include "ui_text/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace ui_text {

QFont FixedPitchFont(const QString& family, qreal pointSize)
{
    QFont font(family);
    font.setStyleHint(QFont::TypeWriter, QFont::PreferMatch);
    font.setFixedPitch(true);
    font.setPointSizeF(pointSize);
    // QFontInfo reports the font actually matched, so a proportional substitute is caught here.
    if (QFontInfo(font).fixedPitch())
        return font;
    QFont fallback = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fallback.setPointSizeF(pointSize);
    return fallback;
}

QFont ProportionalFont(const QString& family, qreal pointSize)
{
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    return font;
}

} // namespace ui_text
