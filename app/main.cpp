#include "app/command_line.h"
#include "app/release_main.h"
#include "ui_text/language.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("brevantix"));
    // Qt's own texts (the file dialogs, the buttons of message boxes) in the language of the
    // program's texts, when the system has Qt's translations; in English otherwise.
    QTranslator qtTexts;
    if (ui_text::UserLanguage() == ui_text::Language::French &&
        qtTexts.load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    // Qt has taken its own options out of argv; the rest is the command text.
    app::ReleaseMain window(app::CommandTextOfArguments(argc, argv));
    // The unattended run ended the program: 0, 1 or 2 as brevantix-check says of the file.
    if (window.HasEnded())
        return window.ExitStatus();
    window.show();
    return QApplication::exec();
}
