/*
 * Gives the Windows process's current drive and folder through the C runtime and the ANSI Win32
 * calls, reporting failures as false or an empty string. A drive is accepted only as a letter and
 * a colon.
 */
#include "app/system_folders.h"

#include <direct.h>
#include <windows.h>

namespace app {
namespace {

// Paths are single-byte texts in the system's code page, as the command line gives them.
class WindowsFolders final : public ProcessFolders
{
  public:
    bool ChangeDrive(const std::string& drive) override
    {
        if (drive.size() != 2 || drive[1] != ':')
            return false;
        const char letter = drive[0];
        // Drive numbers count from 1, so "C:" and "c:" both give 3; any other first character
        // gives 0 and fails without calling _chdrive.
        const int number = letter >= 'a' && letter <= 'z'   ? letter - 'a' + 1
                           : letter >= 'A' && letter <= 'Z' ? letter - 'A' + 1
                                                            : 0;
        return number != 0 && ::_chdrive(number) == 0;
    }

    bool ChangeFolder(const std::string& folder) override
    {
        return ::SetCurrentDirectoryA(folder.c_str()) != 0;
    }

    std::string AbsolutePath(const std::string& path) override
    {
        // The call without a buffer returns the length needed including the NUL; the second
        // returns the length written without it, so "C:\a" gives size 5, then written 4.
        const DWORD size = ::GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
        if (size == 0)
            return {};
        std::string full(size, '\0');
        const DWORD written = ::GetFullPathNameA(path.c_str(), size, full.data(), nullptr);
        // A result not below size means the needed length grew between the two calls.
        if (written == 0 || written >= size)
            return {};
        full.resize(written);
        return full;
    }
};

} // namespace

std::unique_ptr<ProcessFolders> MakeSystemFolders()
{
    return std::make_unique<WindowsFolders>();
}

} // namespace app
