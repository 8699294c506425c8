#include "cli/platform.h"
#include "engine/io/temporary_files.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace cli {

bool StderrIsTerminal()
{
    return ::_isatty(::_fileno(stderr)) != 0;
}

void KeepFreedMemoryForReuse()
{
    // The Windows heap keeps freed blocks for reuse on its own.
}

namespace {

UINT g_consoleCodePage = 0;

void RestoreConsoleCodePage()
{
    if (g_consoleCodePage != 0)
        ::SetConsoleOutputCP(g_consoleCodePage);
}

} // namespace

namespace {

// Called on a thread of its own when the console asks the program to end.
BOOL WINAPI EndOnInterrupt(DWORD event)
{
    engine::RemoveTemporaryFilesForExit();
    // As a POSIX shell tells them: an interrupt 130 (128 + SIGINT), a closed console or ended
    // session 129 (128 + SIGHUP).
    ::ExitProcess(event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130 : 129);
    return TRUE;
}

} // namespace

void RemoveTemporaryFilesOnInterrupt()
{
    ::SetConsoleCtrlHandler(EndOnInterrupt, TRUE);
}

void UseBinaryStandardStreams()
{
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    // The console's code page outlives the program: put it back on the way out.
    g_consoleCodePage = ::GetConsoleOutputCP();
    if (g_consoleCodePage != 0 && ::SetConsoleOutputCP(CP_UTF8))
        std::atexit(RestoreConsoleCodePage);
}

} // namespace cli
