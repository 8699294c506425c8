#include "cli/platform.h"
#include "engine/io/temporary_files.h"

#include <csignal>
#include <pthread.h>
#include <thread>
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

void RemoveTemporaryFilesOnInterrupt()
{
    // The signals are blocked in every thread (threads started later inherit the mask) and
    // taken by one that waits for them: it may then take locks and remove files, which a
    // signal handler may not.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0)
        return;
    try {
        std::thread([signals] {
            int signal = 0;
            while (::sigwait(&signals, &signal) != 0) {
            }
            engine::RemoveTemporaryFilesForExit();
            ::_exit(128 + signal);
        }).detach();
    } catch (const std::system_error&) {
        // No thread: the signals end the program as they would have.
        ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    }
}

void UseBinaryStandardStreams()
{
    // Streams are bytes here already.
}

} // namespace cli
