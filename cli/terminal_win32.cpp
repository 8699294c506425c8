/*
 * Tells whether stderr is a character device, as a console is.
 */
#include "cli/terminal.h"

#include <cstdio>
#include <io.h>

namespace cli {

bool StderrIsTerminal()
{
    return ::_isatty(::_fileno(stderr)) != 0;
}

} // namespace cli
