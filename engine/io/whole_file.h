#pragma once

// A whole file written safely: under a temporary name beside it, written in full, synced, then
// renamed over the file's name, as the mended copy is. A reader of the name sees the old file
// or the new one, never a part of either.

#include "engine/io/disk.h"

#include <string>
#include <string_view>

namespace engine {

// How the writing of a whole file ended. After any failure the file of that name is as it was
// and no temporary file is left.
enum class WholeFileStatus
{
    Written,
    CannotExamine,   // the name could not be examined
    NotOrdinaryFile, // the name is held by a folder, a link, a device or the like: left alone
    CannotCreate,    // the temporary file could not be created
    CannotWrite,     // writing, syncing or closing the temporary file failed
    CannotRename,    // the temporary file could not take the name
};

struct WholeFileResult
{
    WholeFileStatus Status = WholeFileStatus::Written;
    // The file concerned: the name itself for CannotExamine, NotOrdinaryFile and CannotCreate
    // (whose temporary name never existed), the temporary file for CannotWrite and CannotRename
    // (that name no longer exists either).
    std::string Path;
    std::string Target;  // for CannotRename: the name it could not take
    SystemError Error{}; // what the system said (none for NotOrdinaryFile)

    bool Written() const { return Status == WholeFileStatus::Written; }
    bool operator==(const WholeFileResult&) const = default;
};

// Writes `bytes` as the whole content of `path`, replacing the ordinary file of that name or
// creating it. The temporary file is "<path>~" and six characters; an existing file's
// permission bits (and owner, where the system lets us) are kept. Nothing is written through a
// link: a name held by anything but an ordinary file is refused. Does not throw.
WholeFileResult WriteWholeFile(Disk& disk, const std::string& path, std::string_view bytes);

} // namespace engine
