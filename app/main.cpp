#include "app/command_line.h"
#include "app/release_main.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("brevantix"));
    // Qt has taken its own options out of argv; the rest is the command text.
    app::ReleaseMain window(app::CommandTextOfArguments(argc, argv));
    if (window.HasEnded())
        return 0;
    window.show();
    return QApplication::exec();
}
