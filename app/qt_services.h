#pragma once

// The desktop's own message boxes and file dialogs, for the main window and the settings code.

#include "app/file_dialogs.h"
#include "settings/interaction.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace app {

// The box that QtMessageBoxes shows: `text` (UTF-8, lines separated by CR LF or LF), an OK button
// only, the caption, and the error icon or none. Not shown yet.
std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& text, const std::string& caption,
                                            settings::MessageIcon icon);

// Modal message boxes without an owner (they also come before the main window is shown).
class QtMessageBoxes final : public settings::MessageSink
{
  public:
    void ShowMessage(const std::string& text, const std::string& caption,
                     settings::MessageIcon icon) override;
};

// Qt's file dialogs over `parent` (may be null). Paths cross in the file system's encoding.
class QtFileDialogs final : public FileDialogs
{
  public:
    explicit QtFileDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }

    std::optional<std::string> AskOpenFile(const std::vector<DialogFilter>& filters,
                                           const std::string& initialName) override;
    std::optional<std::string> AskSaveFile(const std::string& title,
                                           const std::vector<DialogFilter>& filters) override;
    std::optional<SaveChoice> AskSaveFileAs(const std::string& title,
                                            const std::vector<DialogFilter>& filters,
                                            const std::string& initialName) override;

  private:
    QPointer<QWidget> m_parent;
};

} // namespace app
