#pragma once

// A disk for the tests: the system's own, except that any chosen call fails. Calls are counted
// per operation from 1, across every file the disk opened, so that "the third read" or "the
// second rename" can be made to fail with a given error text.

#include "engine/disk.h"

#include <array>
#include <cstddef>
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
    Seek,
};
inline constexpr std::size_t kDiskCallCount = 10;

class FailingDisk final : public Disk
{
  public:
    // Makes call number `number` (from 1) of `call` fail with `error`; 0 fails none.
    void FailAt(DiskCall call, int number, std::string error = "simulated failure");
    int Calls(DiskCall call) const { return m_calls[static_cast<std::size_t>(call)]; }

    PathFacts Examine(const std::string& path, bool followLinks, std::string& error) override;
    std::string ResolveLinks(const std::string& path, std::string& error) override;
    std::unique_ptr<DiskReader> OpenForReading(const std::string& path,
                                               std::string& error) override;
    std::unique_ptr<DiskWriter> CreateNew(const std::string& path, const PathFacts* like,
                                          std::string& error, bool* nameTaken) override;
    bool Rename(const std::string& from, const std::string& to, bool replace,
                std::string& error) override;
    bool Remove(const std::string& path, std::string& error) override;

    // Counts one call of `call`; true (with `error`) when it is the one to fail. Thread-safe
    // enough for the scan, whose helper threads call one operation each.
    bool Fails(DiskCall call, std::string& error);

  private:
    std::array<int, kDiskCallCount> m_calls{};
    DiskCall m_failing = DiskCall::Examine;
    int m_failingNumber = 0;
    std::string m_error;
};

} // namespace engine::testing
