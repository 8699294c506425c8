#include "app/command_line.h"

#include <cerrno>
#include <sys/stat.h>

namespace app {

bool FileExists(const std::string& name)
{
    // A name with a NUL can't reach the system; it names nothing.
    if (name.find('\0') != std::string::npos)
        return false;
    struct stat info;
    if (::stat(name.c_str(), &info) == 0)
        return true;
    // Only "not found" is a no: a name we may not look at, or one too long, still answers yes.
    return errno != ENOENT;
}

} // namespace app
