#pragma once

// The temporary files of a run (the mended copy's "<copy>~XXXXXX", the converted file's
// "<file>~!"), known by name so that a run that is interrupted can remove them before it ends;
// and the swap of the replace option, which an interrupt lets finish, so that the input is
// never left without its name.

#include <string>

namespace engine {

// The name of a temporary file this process made (or is about to make), known to
// RemoveTemporaryFilesForExit while the object holds it. Thread-safe.
class TemporaryName
{
  public:
    TemporaryName() = default;
    explicit TemporaryName(std::string path) { Reset(std::move(path)); }
    ~TemporaryName() { Reset(); }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

    // Forgets the name held (its file was renamed or removed) and holds `path` instead; none
    // when it is empty.
    void Reset(std::string path = {});
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
};

// Held over the renames that swap the input and its mended copy.
class SwapGuard
{
  public:
    SwapGuard();
    ~SwapGuard();
    SwapGuard(const SwapGuard&) = delete;
    SwapGuard& operator=(const SwapGuard&) = delete;
};

// The last act of an interrupted run: waits for the swaps under way to end, then removes every
// temporary file whose name is held. From then on no name comes or goes and no swap starts (the
// threads that try wait for good): the caller ends the process right after. Call it from an
// ordinary thread (one that waited for the signal), never from a signal handler.
void RemoveTemporaryFilesForExit();

} // namespace engine
