#include "cli/platform.h"

#include <cstdio>
#include <io.h>

namespace cli {

bool StderrIsTerminal()
{
    return ::_isatty(::_fileno(stderr)) != 0;
}

void KeepFreedMemoryForReuse()
{
    // The Windows heap keeps freed blocks for reuse on its own.
}

} // namespace cli
