#include "engine/io/disk.h"

#include <atomic>
#include <chrono>

namespace engine {

namespace {

class SystemReader final : public DiskReader
{
  public:
    std::ptrdiff_t Read(char* buffer, std::size_t size, SystemError& error) override
    {
        return m_file.Read(buffer, size, error);
    }
    bool Seek(std::uint64_t offset, SystemError& error) override
    {
        return m_file.Seek(offset, error);
    }
    std::uint64_t Size() const override { return m_file.Size(); }

    fileio::InputFile m_file;
};

class SystemWriter final : public DiskWriter
{
  public:
    bool Write(const char* data, std::size_t size, SystemError& error) override
    {
        return m_file.Write(data, size, error);
    }
    bool WriteAt(std::uint64_t offset, const char* data, std::size_t size,
                 SystemError& error) override
    {
        return m_file.WriteAt(offset, data, size, error);
    }
    bool Sync(SystemError& error) override { return m_file.Sync(error); }
    void StartWriteback() override { m_file.StartWriteback(); }
    bool Close(SystemError& error) override { return m_file.Close(error); }

    fileio::OutputFile m_file;
};

class SystemLock final : public DiskLock
{
  public:
    std::uint64_t Device() const override { return m_lock.Device(); }
    std::uint64_t Inode() const override { return m_lock.Inode(); }

    fileio::FileLock m_lock;
};

class SystemDiskImpl final : public Disk
{
  public:
    PathFacts Examine(const std::string& path, bool followLinks, SystemError& error) override
    {
        return fileio::ExaminePathFacts(path, followLinks, error);
    }
    std::string ResolveLinks(const std::string& path, SystemError& error) override
    {
        return fileio::ResolveLinks(path, error);
    }
    std::unique_ptr<DiskReader> OpenForReading(const std::string& path, SystemError& error) override
    {
        auto reader = std::make_unique<SystemReader>();
        if (!reader->m_file.Open(path, error))
            return nullptr;
        return reader;
    }
    std::unique_ptr<DiskWriter> CreateNew(const std::string& path, const PathFacts* like,
                                          SystemError& error, bool* nameTaken) override
    {
        auto writer = std::make_unique<SystemWriter>();
        if (!writer->m_file.CreateNew(path, like, error, nameTaken)) {
            // A file made but not set up (its owner, say) is not left behind.
            if (writer->m_file.IsOpen()) {
                SystemError ignored;
                writer->m_file.Close(ignored);
                fileio::RemoveFile(path, ignored);
            }
            return nullptr;
        }
        return writer;
    }
    bool Rename(const std::string& from, const std::string& to, bool replace,
                SystemError& error) override
    {
        return replace ? fileio::RenameReplacing(from, to, error)
                       : fileio::RenameNoReplace(from, to, error);
    }
    bool Remove(const std::string& path, SystemError& error) override
    {
        return fileio::RemoveFile(path, error);
    }
    std::unique_ptr<DiskLock> Lock(const std::string& path, bool exclusive, LockStatus& status,
                                   SystemError& error) override
    {
        auto lock = std::make_unique<SystemLock>();
        status = lock->m_lock.Lock(path, exclusive, error);
        if (status != LockStatus::Locked)
            return nullptr;
        return lock;
    }
};

} // namespace

bool FileUnchanged(Disk& disk, const std::string& file, const PathFacts& before, SystemError& error)
{
    error = {};
    const PathFacts now = disk.Examine(file, false, error);
    return now.Kind == PathKind::OrdinaryFile && !now.IsLink && now.Device == before.Device &&
           now.Inode == before.Inode && now.Size == before.Size &&
           now.ModifiedTime == before.ModifiedTime && now.ChangeTime == before.ChangeTime;
}

Disk& SystemDisk()
{
    static SystemDiskImpl disk;
    return disk;
}

std::unique_ptr<DiskWriter> CreateTemporaryBeside(Disk& disk, const std::string& base,
                                                  TemporaryName& created, SystemError& error,
                                                  const PathFacts* like)
{
    // Names differ by a counter shared by the threads of the process and a value of the clock,
    // so that two programs, or two scans of one program, pick different names at once.
    static std::atomic<std::uint32_t> counter{0};
    constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::uint64_t seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t value = seed ^ (std::uint64_t{counter++} * 0x9E3779B97F4A7C15ull);
        std::string name = base + "~";
        for (int i = 0; i < 6; ++i) {
            name += kDigits[value % 36];
            value /= 36;
        }
        bool nameTaken = false;
        // Known before it exists, so that an interrupt right after the creation removes it.
        created.Reset(name);
        auto writer = disk.CreateNew(name, like, error, &nameTaken);
        if (writer)
            return writer;
        created.Reset();
        if (!nameTaken)
            return nullptr;
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    }
    return nullptr;
}

} // namespace engine
