#pragma once

// The advisory lock a run holds on its input file from the line-end conversion to the end of the
// swap, so that two runs on one file (two console checks, or the desktop program and a check)
// never work on it at once: the second waits a little for the first, then gives up.

#include "engine/io/disk.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// How long a run waits for another to let go of its file before it gives up.
inline constexpr std::chrono::milliseconds kLockWait{5000};

enum class LockMode
{
    Shared,    // the run only reads the file (and may write a copy beside it), as others may
    Exclusive, // the run may rewrite the file or swap its mended copy in
};

// Held by one run; released when the object goes. Not thread-safe (one run, one thread).
class InputLock
{
  public:
    enum class Result
    {
        Locked,
        Busy,     // another process held a lock in the way for the whole wait
        Unlocked, // nothing to lock (no ordinary file of that name), or the system would not
                  // lock it (a file system without locks): the run goes on without a lock
    };

    InputLock() = default;
    InputLock(const InputLock&) = delete;
    InputLock& operator=(const InputLock&) = delete;

    // Locks the file `path` names (links followed), waiting up to `wait` while another process
    // holds a lock in the way; `waiting` is called once when the wait begins. A lock taken on a
    // file that lost the name meanwhile (another run swapped its copy in) is let go, and the
    // file that has the name now is locked instead.
    Result Acquire(Disk& disk, const std::string& path, LockMode mode,
                   std::chrono::milliseconds wait = kLockWait,
                   const std::function<void()>& waiting = {});

    // Locks the file at `path` too: one this run made, about to take the locked file's name in a
    // rename, so that the lock stays with the name. With `replacing` the rename replaces the
    // locked file, and where the system cannot replace a file held open, the older locks are
    // let go first. Does nothing when no lock is held; a lock that can't be had is done without.
    void Extend(const std::string& path, bool replacing = false);

    void Release();
    bool Held() const { return !m_locks.empty(); }

  private:
    Disk* m_disk = nullptr;
    bool m_exclusive = false;
    std::vector<std::unique_ptr<DiskLock>> m_locks;
};

} // namespace engine
