#pragma once

// Unix-to-DOS line-end conversion, run before the scan when the user asks for it: it rewrites
// a file with LF line ends so that each line ends with CR LF.

#include "engine/io/disk.h"
#include "engine/io/input_lock.h"
#include "engine/record/problem.h"

#include <cstdint>
#include <string>

namespace engine {

// How a conversion ended (ConversionStatus, in engine/problem.h), with the file concerned and
// the system's word for a failure.
struct ConversionResult
{
    ConversionStatus Status = ConversionStatus::NothingToConvert;
    std::string Path;  // the file the failure concerns (the one a link names, the temporary)
    SystemError Error; // what the system said

    // Whether the conversion failed (the file is then as it was).
    bool Failed() const { return Status > ConversionStatus::NothingToConvert; }
};

// Rewrites the file at `path` so that every LF that does not follow a CR becomes CR LF.
//
// The path must name an ordinary file (a link is followed: the file it names is converted in
// its own folder and the link stays a link); a folder, pipe or device is never opened. A file
// whose first 255 bytes show the first LF right after the first CR (or that begins with an LF)
// is taken to have DOS line ends already and is left alone, as is a file with no lone LF.
// Otherwise the converted content is written to a new file "<file>~!" (a stale file or link of
// that name is deleted first; anything else of that name is a failure), which takes the old
// file's permission bits (and owner where the system allows), is synced, and replaces the file
// in one rename, unless the file changed meanwhile (its identity, size or time of last write).
// After a failure the file is as it was and the temporary file is gone.
//
// `lock` is the caller's lock on the file, which then passes to the converted file; without
// one the conversion locks the file itself (exclusive, waiting up to `lockWait`).
ConversionResult ConvertLineEnds(const std::string& path, Disk& disk = SystemDisk(),
                                 InputLock* lock = nullptr,
                                 std::chrono::milliseconds lockWait = kLockWait);

// The same, answering 1 when the file was rewritten and 0 otherwise.
std::int16_t ConvertUnixToDos(const std::string& path);

} // namespace engine
