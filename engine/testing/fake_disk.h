#pragma once

// A disk for the tests: the system's own, except that any chosen call fails. Calls are counted
// per operation from 1, across every file the disk opened, so that "the third read" or "the
// second rename" can be made to fail with a given error. It can also refuse locks as if
// another process held them, do something of the test's own just before a chosen call (to
// change the file while it is read, say), and alter the facts it tells of a file.

#include "engine/io/disk.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>

namespace engine::testing {

enum class DiskCall
{
    Examine,
    OpenForReading,
    Read,
    CreateNew,
    Write,
    Sync,
    Close,
    Rename,
    Remove,
    Lock,
    Seek,
    StartWriteback, // a hint that cannot fail: made to fail, it is not passed on
};
inline constexpr std::size_t kDiskCallCount = 12;

class FailingDisk final : public Disk
{
  public:
    // Makes call number `number` (from 1) of `call` fail with `error`; 0 fails none.
    void FailAt(DiskCall call, int number, SystemError error = {SystemErrorKind::InputOutput, 0});
    int Calls(DiskCall call) const { return m_calls[static_cast<std::size_t>(call)]; }
    // Answers Busy to the first `count` lock calls (to every one when negative), as if another
    // process held the lock. A lock that fails through FailAt answers Failed.
    void RefuseLocks(int count = -1) { m_refusedLocks = count; }
    // Runs `action` just before call number `number` (from 1) of `call`.
    void BeforeCall(DiskCall call, int number, std::function<void()> action);
    // From now on, what Examine answers for `path` passes through `alter` first (a change time
    // that moved while the rest was put back, say).
    void AlterFacts(const std::string& path, std::function<void(PathFacts&)> alter);

    PathFacts Examine(const std::string& path, bool followLinks, SystemError& error) override;
    std::string ResolveLinks(const std::string& path, SystemError& error) override;
    std::unique_ptr<DiskReader> OpenForReading(const std::string& path,
                                               SystemError& error) override;
    std::unique_ptr<DiskWriter> CreateNew(const std::string& path, const PathFacts* like,
                                          SystemError& error, bool* nameTaken) override;
    bool Rename(const std::string& from, const std::string& to, bool replace,
                SystemError& error) override;
    bool Remove(const std::string& path, SystemError& error) override;
    std::unique_ptr<DiskLock> Lock(const std::string& path, bool exclusive, LockStatus& status,
                                   SystemError& error) override;

    // Counts one call of `call`; true (with `error`) when it is the one to fail. Thread-safe
    // enough for the scan, whose helper threads call one operation each.
    bool Fails(DiskCall call, SystemError& error);

  private:
    std::array<int, kDiskCallCount> m_calls{};
    DiskCall m_failing = DiskCall::Examine;
    int m_failingNumber = 0;
    SystemError m_error;
    int m_refusedLocks = 0;
    DiskCall m_actionCall = DiskCall::Examine;
    int m_actionNumber = 0;
    std::function<void()> m_action;
    std::string m_alteredPath;
    std::function<void(PathFacts&)> m_alter;
};

} // namespace engine::testing
