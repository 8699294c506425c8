// brevantix.exe: the desktop program for Windows. Makes the main window, which runs the start-up
// sequence, and runs the message loop; nothing else.

#include "win32/main_window.h"
#include "win32/wide_text.h"

#include "app/command_line.h"

#include <vector>
// The system headers after windows.h, which they need.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    // The arguments after the program's own name, as the system splits them, joined by single
    // spaces into the command text that the start-up sequence reads.
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> narrow;
    for (int i = 0; arguments != nullptr && i < count; ++i)
        narrow.push_back(win32::WideToPath(arguments[i]));
    if (arguments != nullptr)
        ::LocalFree(arguments);
    std::vector<const char*> argv;
    for (const std::string& argument : narrow)
        argv.push_back(argument.c_str());

    win32::MainWindow window(
        instance, app::CommandTextOfArguments(static_cast<int>(argv.size()), argv.data()));
    // The unattended run ended the program: 0, 1 or 2 as brevantix-check says of the file.
    if (window.HasEnded())
        return window.ExitStatus();
    window.Show(show);
    return win32::RunMessageLoop(window);
}
