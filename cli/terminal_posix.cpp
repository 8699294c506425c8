/*
 * Tells whether stderr's descriptor is a terminal, where isatty returns 1.
 */
#include "cli/terminal.h"

#include <unistd.h>

namespace cli {

bool StderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace cli
