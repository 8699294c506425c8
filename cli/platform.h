#pragma once

// The few things the console checker asks of the platform, one source file per platform.

namespace cli {

// Whether the process's standard error stream is a terminal (and not a file or a pipe).
bool StderrIsTerminal();

// Asks the C library's allocator to keep freed memory for reuse rather than hand it back to the
// system after each file: every scan takes and frees buffers of a few megabytes, and getting
// them afresh from the system (zeroed pages, one fault per page) costs more than checking a
// small file. Does nothing where the allocator has no such setting.
void KeepFreedMemoryForReuse();

// Makes an interrupted run (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl+C, Ctrl+Break and the
// console closing) remove its temporary files before it ends, with the exit status 128 plus the
// signal's number (130, 143, 129). A swap under way ends first. Call it first thing in `main`,
// before any thread starts: on POSIX the signals are then taken by a thread of their own.
void RemoveTemporaryFilesOnInterrupt();

// Makes standard output and standard error write bytes as they are: on Windows the C library
// would otherwise turn every LF into CR LF, so that the output differed from other platforms'.
// A Windows console is also asked to show the output as UTF-8, as the texts are written.
void UseBinaryStandardStreams();

} // namespace cli
