#pragma once

// Putting interface texts on Qt windows: controls are found by their object name.

#include "ui_text/interface_texts.h"

#include <QPointer>
#include <QWidget>

#include <string_view>

namespace ui_text {

// Sets the caption or tooltip of the child of `window` named `control` ("" for the window's own
// title). Captions go where the control shows one: a menu's title, an action's, a button's or a
// label's text, a group box's title. False when there is no such child or it shows no such
// text.
bool SetWidgetText(QWidget& window, std::string_view control, TextRole role, const QString& text);

// A TextTarget over a widget that may go away.
class WidgetTextTarget final : public TextTarget
{
  public:
    explicit WidgetTextTarget(QWidget* window = nullptr) : m_window(window) {}
    void Reset(QWidget* window) { m_window = window; }
    bool SetControlText(std::string_view control, TextRole role, const std::string& text) override;

  private:
    QPointer<QWidget> m_window;
};

} // namespace ui_text
