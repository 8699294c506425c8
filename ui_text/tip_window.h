#pragma once

// frmTip: a small information window that is created hidden at start-up, kept above all other
// windows, and never shown.

#include <QIcon>
#include <QWidget>

namespace ui_text {

class TipWindow final : public QWidget
{
    Q_OBJECT

  public:
    // Creates the window hidden; its load handler keeps it above all other windows without
    // moving or sizing it. Label1 and the empty lblTipText wait for their texts.
    explicit TipWindow(const QIcon& icon, QWidget* parent = nullptr);
};

} // namespace ui_text
