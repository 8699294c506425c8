#pragma once

// The few questions the console checker asks of the platform, one source file per platform.

namespace cli {

// Whether the process's standard error stream is a terminal (and not a file or a pipe).
bool StderrIsTerminal();

} // namespace cli
