/*
 * Implements the test waits. WaitFor runs Qt's event loop against the shared deadline.
 * EventCounter counts matching events through an event filter. WindowSystemReports records the
 * size and window states that arrive as spontaneous events on the native window, and its methods
 * poll those through WaitFor. Neither filter consumes an event.
 */
#include "app/event_waits.h"

#include "testing/wait.h"

#include <QResizeEvent>
#include <QTest>
#include <QWindow>

namespace app::testing {

bool WaitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, testing_support::kPatienceMs);
}

EventCounter::EventCounter(QObject& target, QEvent::Type type) : m_type(type)
{
    target.installEventFilter(this);
}

bool EventCounter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == m_type)
        ++m_count;
    // The event is passed on, so counting never changes what the target receives.
    return QObject::eventFilter(watched, event);
}

WindowSystemReports::WindowSystemReports(QWidget& window)
{
    // The reports reach the native window (a QWindow) as spontaneous events before the widget
    // hears of them.
    if (QWindow* native = window.windowHandle())
        native->installEventFilter(this);
}

bool WindowSystemReports::WaitForSize(QSize size)
{
    return WaitFor([this, size] { return m_size == size; });
}

bool WindowSystemReports::WaitForMinimized(bool minimized)
{
    return WaitFor([this, minimized] {
        return m_stateReported && m_states.testFlag(Qt::WindowMinimized) == minimized;
    });
}

bool WindowSystemReports::eventFilter(QObject* watched, QEvent* event)
{
    // Only spontaneous events are taken, so a widget's own immediate change is not mistaken for
    // the window system's answer.
    if (event->spontaneous()) {
        if (event->type() == QEvent::Resize) {
            m_size = static_cast<QResizeEvent*>(event)->size();
        } else if (event->type() == QEvent::WindowStateChange) {
            m_stateReported = true;
            // The states are read from the window itself. m_stateReported tells "no report yet"
            // apart from a report with no states set.
            m_states = static_cast<QWindow*>(watched)->windowStates();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace app::testing
