#pragma once

// Fonts that the windows name by family, with the fallbacks used where the family is missing.

#include <QFont>
#include <QString>

namespace ui_text {

// `family` at `pointSize` when the system has a fixed-pitch font of that name (or one it maps
// the name to, as fontconfig maps "Courier New" to a metric twin); otherwise the system's
// fixed-pitch font at the same size.
QFont FixedPitchFont(const QString& family, qreal pointSize);

// `family` at `pointSize`, or the nearest proportional sans-serif font where it is missing.
QFont ProportionalFont(const QString& family, qreal pointSize);

} // namespace ui_text
