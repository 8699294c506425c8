#pragma once

// Unix-to-DOS line-end conversion, run before the scan when the user asks for it: the scan ends
// lines only at CR, so a file with LF line ends would read as one long line.

#include <cstdint>
#include <string>

namespace engine {

// Rewrites the file at `path` so that every LF that does not follow a CR becomes CR LF.
//
// A file whose first 255 bytes show the first LF right after the first CR (or that begins with
// an LF) is taken to have DOS line ends already and is left alone. Otherwise the converted
// content is written to "<path>~!" (a stale file of that name is deleted first), which then
// replaces the file in one rename: the file is a new file under its own name.
//
// Returns 1 when the file was rewritten, 0 when it was left alone or a failure occurred; after
// a failure the file is as it was and the temporary file is gone.
std::int16_t ConvertUnixToDos(const std::string& path);

} // namespace engine
