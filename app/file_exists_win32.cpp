#include "app/command_line.h"

#include <windows.h>

namespace app {

bool FileExists(const std::string& name)
{
    if (name.find('\0') != std::string::npos)
        return false;
    if (::GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    // A missing folder (ERROR_PATH_NOT_FOUND) and every other failure answer yes; only a missing
    // file answers no.
    return ::GetLastError() != ERROR_FILE_NOT_FOUND;
}

} // namespace app
