#include "app/command_line.h"
#include "app/release_main.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("brevantix"));
    // Qt has taken its own options out of argv; the rest is the command text.
    app::ReleaseMain window(app::CommandTextOfArguments(argc, argv));
    // The unattended run ended the program: 0, 1 or 2 as brevantix-check says of the file.
    if (window.HasEnded())
        return window.ExitStatus();
    window.show();
    return QApplication::exec();
}
