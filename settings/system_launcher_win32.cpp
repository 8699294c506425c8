#include "settings/system_launcher.h"

#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace settings {
namespace {

class ProcessLauncher final : public Launcher
{
  public:
    bool Launch(const std::string& commandLine, WindowShow show) override
    {
        // CreateProcessA may write into the command line, so it gets a copy of its own.
        std::vector<char> command(commandLine.begin(), commandLine.end());
        command.push_back('\0');

        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = static_cast<WORD>(
            show == WindowShow::MinimizedWithFocus ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
        PROCESS_INFORMATION process{};
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process))
            return false;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return true;
    }
};

} // namespace

std::unique_ptr<Launcher> MakeSystemLauncher()
{
    return std::make_unique<ProcessLauncher>();
}

} // namespace settings
