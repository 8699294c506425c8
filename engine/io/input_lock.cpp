/*
 * Locks a run's input file through Disk, retrying a busy lock every 50 ms until a deadline. All
 * locks it holds are kept in one list, so Release, a new Acquire or the object's end drops them
 * together.
 */
#include "engine/io/input_lock.h"

#include <algorithm>
#include <thread>

namespace engine {

namespace {

// How often a busy lock is asked for again.
constexpr std::chrono::milliseconds kLockPoll{50};

} // namespace

InputLock::Result InputLock::Acquire(Disk& disk, const std::string& path, LockMode mode,
                                     std::chrono::milliseconds wait,
                                     const std::function<void()>& waiting)
{
    Release();
    m_disk = &disk;
    m_exclusive = mode == LockMode::Exclusive;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool told = false;
    for (;;) {
        SystemError error;
        LockStatus status = LockStatus::Failed;
        if (auto lock = disk.Lock(path, m_exclusive, status, error)) {
            const PathFacts now = disk.Examine(path, true, error);
            if (now.Kind != PathKind::OrdinaryFile)
                return Result::Unlocked;
            // The lock counts only if the name still leads to the locked file's device and inode;
            // otherwise it is dropped at the end of this pass and the loop tries again.
            if (now.Device == lock->Device() && now.Inode == lock->Inode()) {
                m_locks.push_back(std::move(lock));
                return Result::Locked;
            }
            // The name went to another file while this one was being locked.
            status = LockStatus::Busy;
        }
        if (status != LockStatus::Busy)
            return Result::Unlocked;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return Result::Busy;
        if (!told && waiting)
            waiting();
        told = true;
        // The last sleep is cut to what is left: with a 120 ms wait the pauses run 50, 50 and 20
        // ms before Busy.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kLockPoll, deadline - now));
    }
}

void InputLock::Extend(const std::string& path, bool replacing)
{
    if (m_locks.empty() || !m_disk)
        return;
    SystemError error;
    LockStatus status = LockStatus::Failed;
    auto lock = m_disk->Lock(path, m_exclusive, status, error);
    if (replacing && !fileio::kOpenFilesCanBeReplaced)
        m_locks.clear();
    if (lock)
        m_locks.push_back(std::move(lock));
}

void InputLock::Release()
{
    m_locks.clear();
}

} // namespace engine
