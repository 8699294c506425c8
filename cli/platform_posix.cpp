#include "cli/platform.h"

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace cli {

bool StderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

void KeepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    // Blocks up to 16 MB come from the heap, not from a mapping of their own; the heap's top is
    // given back only beyond 256 MB of free space.
    ::mallopt(M_MMAP_THRESHOLD, 16 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

void UseBinaryStandardStreams()
{
    // Streams are bytes here already.
}

} // namespace cli
