/*
 * Puts a caption or tooltip on a Qt window, or on an object below it found by object name,
 * choosing the setter by the object's type. WidgetTextTarget adapts this to TextTarget and holds
 * the window in a QPointer, so once the window is deleted every call returns false.
 */
#include "ui_text/widget_texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>

namespace ui_text {

bool SetWidgetText(QWidget& window, std::string_view control, TextRole role, const QString& text)
{
    QObject* target = &window;
    // An empty name means the window itself; otherwise the object is searched for by name at any
    // depth below the window.
    if (!control.empty()) {
        const QString name =
            QString::fromUtf8(control.data(), static_cast<qsizetype>(control.size()));
        target = window.findChild<QObject*>(name);
        if (target == nullptr)
            return false;
    }

    // Only widgets and actions carry tooltips; any other object found by that name gets false.
    if (role == TextRole::Tooltip) {
        if (auto* widget = qobject_cast<QWidget*>(target))
            widget->setToolTip(text);
        else if (auto* action = qobject_cast<QAction*>(target))
            action->setToolTip(text);
        else
            return false;
        return true;
    }

    // The window itself gets its title. Other objects are tried type by type with each one's own
    // caption setter, and a type outside this list, such as a line edit, gets false.
    if (target == &window)
        window.setWindowTitle(text);
    else if (auto* menu = qobject_cast<QMenu*>(target))
        menu->setTitle(text);
    else if (auto* action = qobject_cast<QAction*>(target))
        action->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(target))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(target))
        label->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(target))
        group->setTitle(text);
    else
        return false;
    return true;
}

bool WidgetTextTarget::SetControlText(std::string_view control, TextRole role,
                                      const std::string& text)
{
    // The QPointer reads as null once the widget was deleted, so a stale target refuses instead of
    // writing.
    if (m_window.isNull())
        return false;
    return SetWidgetText(*m_window, control, role, QString::fromStdString(text));
}

} // namespace ui_text
