#include "engine/io/temporary_files.h"

#include "engine/io/file_io.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_set>

namespace engine {

namespace {

struct Registry
{
    std::mutex Mutex;
    std::unordered_multiset<std::string> Names;
    std::shared_mutex Swaps;
};

// Never destroyed: threads may still use it while the process ends.
Registry& TheRegistry()
{
    static Registry* const registry = new Registry;
    return *registry;
}

} // namespace

void TemporaryName::Reset(std::string path)
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.Mutex);
    if (!m_path.empty()) {
        if (const auto at = registry.Names.find(m_path); at != registry.Names.end())
            registry.Names.erase(at);
    }
    m_path = std::move(path);
    if (!m_path.empty())
        registry.Names.insert(m_path);
}

SwapGuard::SwapGuard()
{
    TheRegistry().Swaps.lock_shared();
}

SwapGuard::~SwapGuard()
{
    TheRegistry().Swaps.unlock_shared();
}

void RemoveTemporaryFilesForExit()
{
    Registry& registry = TheRegistry();
    // Both are kept for good: the process ends before anyone could use them again.
    registry.Swaps.lock();
    registry.Mutex.lock();
    for (const std::string& name : registry.Names) {
        SystemError ignored;
        fileio::RemoveFile(name, ignored);
    }
}

} // namespace engine
