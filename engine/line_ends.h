#pragma once

// Unix-to-DOS line-end conversion, run before the scan when the user asks for it: it rewrites
// a file with LF line ends so that each line ends with CR LF.

#include "engine/disk.h"

#include <cstdint>
#include <string>

namespace engine {

enum class ConversionStatus
{
    Converted,        // the file was rewritten
    NothingToConvert, // the file was left alone: DOS line ends, or no lone LF in it
    Failed,           // the file is as it was; `Failure` says why
};

struct ConversionResult
{
    ConversionStatus Status = ConversionStatus::NothingToConvert;
    // What failed, for Failed ("not an ordinary file", "cannot create x.igs~!: why"); the
    // caller names the file.
    std::string Failure;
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
// in one rename. After a failure the file is as it was and the temporary file is gone.
ConversionResult ConvertLineEnds(const std::string& path, Disk& disk = SystemDisk());

// The same, answering 1 when the file was rewritten and 0 otherwise.
std::int16_t ConvertUnixToDos(const std::string& path);

} // namespace engine
