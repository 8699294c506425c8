#pragma once

// The process's current drive and folder, as the start-up sequence changes them for a file named
// on the command line. One implementation per platform; tests use their own.

#include <memory>
#include <string>

namespace app {

class ProcessFolders
{
  public:
    virtual ~ProcessFolders() = default;

    // Makes `drive` ("C:") the current drive. False when the system refuses; on a platform
    // without drives, for any drive but "".
    virtual bool ChangeDrive(const std::string& drive) = 0;

    // Makes `folder` the current folder. False when the system refuses.
    virtual bool ChangeFolder(const std::string& folder) = 0;

    // `path` made absolute against the current drive and folder, without resolving links or
    // checking that it exists; "" when the current folder can't be had.
    virtual std::string AbsolutePath(const std::string& path) = 0;
};

// The process's own drive and folder.
std::unique_ptr<ProcessFolders> MakeSystemFolders();

} // namespace app
