#pragma once

// frmAbout: the program's title, version, the language of its texts, its icon and a warranty
// disclaimer. A fixed-size tool window without a taskbar button, shown not modal and without an
// owner; closing it (its close box, or Escape as in a dialog) destroys it (Qt::WA_DeleteOnClose),
// so a later request creates it anew.

#include "ui_text/texts.h"

#include <QIcon>
#include <QWidget>

class QLabel;

namespace ui_text {

// The program's identity as the About window shows it.
inline constexpr const char* kApplicationTitle = "Brevantix";
struct ApplicationVersion
{
    int Major = 0;
    int Minor = 0;
    int Revision = 0;
};
ApplicationVersion ProgramVersion();

// "Release 0.0.3": text 502, a space, the three numbers without leading zeros.
QString VersionLine(const QString& text502, ApplicationVersion version);

// The warranty paragraph: the same English text in both languages.
QString WarrantyText();

class AboutWindow final : public QWidget
{
    Q_OBJECT

  public:
    // Creates the window hidden and runs its load handler: the caption becomes text 501, a
    // space and the title; lblVersion the version line; lblTitle the title. lblLangue keeps its
    // design text "Langue" until someone sets it.
    explicit AboutWindow(TextSource texts, const QIcon& icon, QWidget* parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void Load();

    TextSource m_texts;
    QLabel* m_title = nullptr;
    QLabel* m_version = nullptr;
};

} // namespace ui_text
