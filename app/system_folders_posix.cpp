/*
 * Gives the POSIX process's folders through std::filesystem, using the error_code overloads so
 * that failures come back as false or an empty path instead of exceptions.
 */
#include "app/system_folders.h"

#include <filesystem>
#include <system_error>

namespace app {
namespace {

class PosixFolders final : public ProcessFolders
{
  public:
    // There are no drives here, so any drive part taken from a command line makes this fail.
    bool ChangeDrive(const std::string& drive) override { return drive.empty(); }

    bool ChangeFolder(const std::string& folder) override
    {
        std::error_code error;
        std::filesystem::current_path(folder, error);
        return !error;
    }

    std::string AbsolutePath(const std::string& path) override
    {
        std::error_code error;
        const auto absolute = std::filesystem::absolute(path, error);
        return error ? std::string() : absolute.string();
    }
};

} // namespace

std::unique_ptr<ProcessFolders> MakeSystemFolders()
{
    return std::make_unique<PosixFolders>();
}

} // namespace app
