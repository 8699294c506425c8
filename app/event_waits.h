#pragma once

// Waits of the Qt tests for the window system's answers. Showing, resizing, minimising or closing
// a window is a request to the window system; its answer comes back as events, later, on the
// offscreen platform as on an X server. A test waits for the answer it needs, with the deadline
// of testing/wait.h, never for one turn of the event loop.

#include <QEvent>
#include <QObject>
#include <QSize>
#include <QWidget>

#include <functional>

namespace app::testing {

// Delivers events until `condition` holds; false when it still does not after the deadline.
bool WaitFor(const std::function<bool()>& condition);

// Counts the events of one type that reach `target` from now on: a test that checks that
// something did not happen waits for the event after which it would have happened (the paint of a
// label after its text changed, say). The target may go before the counter, or the counter first.
class EventCounter final : public QObject
{
  public:
    EventCounter(QObject& target, QEvent::Type type);

    int Count() const { return m_count; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QEvent::Type m_type;
    int m_count = 0;
};

// What the window system reports for a shown top-level window from now on: its size and its
// state. A widget takes a new size or state at once when asked; the window system's own report
// comes later, and it is that report a test waits for.
class WindowSystemReports final : public QObject
{
  public:
    // `window` must have its native window (be shown).
    explicit WindowSystemReports(QWidget& window);

    // Wait until the window system has reported the size `size` / a state with or without
    // Qt::WindowMinimized.
    bool WaitForSize(QSize size);
    bool WaitForMinimized(bool minimized);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QSize m_size;
    bool m_stateReported = false;
    Qt::WindowStates m_states;
};

} // namespace app::testing
