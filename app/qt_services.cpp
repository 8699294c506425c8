/*
 * Shows the desktop's message boxes and file dialogs through Qt. Messages arrive as UTF-8; paths
 * go into and come back from the dialogs in the file system's encoding, through QFile::decodeName
 * and encodeName. Each file dialog starts on the first filter, and a cancelled dialog gives no
 * value.
 */
#include "app/qt_services.h"

#include <QFile>
#include <QFileDialog>

namespace app {

std::unique_ptr<QMessageBox> MakeMessageBox(const std::string& text, const std::string& caption,
                                            settings::MessageIcon icon)
{
    QString shown = QString::fromStdString(text);
    // Each line break becomes a single LF, so CR LF and LF texts show the same lines.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto box = std::make_unique<QMessageBox>(
        icon == settings::MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
        QString::fromStdString(caption), shown, QMessageBox::Ok);
    // Plain text, so a message that looks like markup is shown as written rather than as rich
    // text.
    box->setTextFormat(Qt::PlainText);
    return box;
}

void QtMessageBoxes::ShowMessage(const std::string& text, const std::string& caption,
                                 settings::MessageIcon icon)
{
    MakeMessageBox(text, caption, icon)->exec();
}

std::optional<std::string> QtFileDialogs::AskOpenFile(const std::vector<DialogFilter>& filters,
                                                      const std::string& initialName)
{
    // With no filters nothing is preselected; otherwise the first filter is.
    QString selected =
        filters.empty() ? QString() : QString::fromStdString(QtFilterEntry(filters.front()));
    const QString path = QFileDialog::getOpenFileName(
        m_parent, QString(), QFile::decodeName(QByteArray::fromStdString(initialName)),
        QString::fromStdString(QtFilterText(filters)), &selected);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return std::nullopt;
    return QFile::encodeName(path).toStdString();
}

std::optional<std::string> QtFileDialogs::AskSaveFile(const std::string& title,
                                                      const std::vector<DialogFilter>& filters)
{
    QString selected =
        filters.empty() ? QString() : QString::fromStdString(QtFilterEntry(filters.front()));
    // With DontConfirmOverwrite, this dialog does not ask before an existing file is chosen.
    const QString path =
        QFileDialog::getSaveFileName(m_parent, QString::fromStdString(title), QString(),
                                     QString::fromStdString(QtFilterText(filters)), &selected,
                                     QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return std::nullopt;
    return QFile::encodeName(path).toStdString();
}

std::optional<SaveChoice> QtFileDialogs::AskSaveFileAs(const std::string& title,
                                                       const std::vector<DialogFilter>& filters,
                                                       const std::string& initialName)
{
    QString selected =
        filters.empty() ? QString() : QString::fromStdString(QtFilterEntry(filters.front()));
    const QString path =
        QFileDialog::getSaveFileName(m_parent, QString::fromStdString(title),
                                     QFile::decodeName(QByteArray::fromStdString(initialName)),
                                     QString::fromStdString(QtFilterText(filters)), &selected);
    if (path.isEmpty())
        return std::nullopt;
    // Filter defaults to 0 when the selected entry matches no filter.
    SaveChoice choice{QFile::encodeName(path).toStdString(), 0};
    // The chosen entry's index; e.g. with filters A and B and B chosen, Filter is 1. If two
    // filters have the same entry, the last one wins.
    for (std::size_t i = 0; i < filters.size(); ++i) {
        if (selected == QString::fromStdString(QtFilterEntry(filters[i])))
            choice.Filter = i;
    }
    return choice;
}

} // namespace app
