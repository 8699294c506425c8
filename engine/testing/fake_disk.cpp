#include "engine/testing/fake_disk.h"

namespace engine::testing {

namespace {

class FailingReader final : public DiskReader
{
  public:
    FailingReader(FailingDisk& disk, std::unique_ptr<DiskReader> inner)
        : m_disk(disk), m_inner(std::move(inner))
    {}
    std::ptrdiff_t Read(char* buffer, std::size_t size, SystemError& error) override
    {
        if (m_disk.Fails(DiskCall::Read, error))
            return -1;
        return m_inner->Read(buffer, size, error);
    }
    bool Seek(std::uint64_t offset, SystemError& error) override
    {
        return !m_disk.Fails(DiskCall::Seek, error) && m_inner->Seek(offset, error);
    }
    std::uint64_t Size() const override { return m_inner->Size(); }

  private:
    FailingDisk& m_disk;
    std::unique_ptr<DiskReader> m_inner;
};

class FailingWriter final : public DiskWriter
{
  public:
    FailingWriter(FailingDisk& disk, std::unique_ptr<DiskWriter> inner)
        : m_disk(disk), m_inner(std::move(inner))
    {}
    bool Write(const char* data, std::size_t size, SystemError& error) override
    {
        return !m_disk.Fails(DiskCall::Write, error) && m_inner->Write(data, size, error);
    }
    bool WriteAt(std::uint64_t offset, const char* data, std::size_t size,
                 SystemError& error) override
    {
        return !m_disk.Fails(DiskCall::Write, error) && m_inner->WriteAt(offset, data, size, error);
    }
    bool Sync(SystemError& error) override
    {
        return !m_disk.Fails(DiskCall::Sync, error) && m_inner->Sync(error);
    }
    void StartWriteback() override
    {
        SystemError ignored;
        if (!m_disk.Fails(DiskCall::StartWriteback, ignored))
            m_inner->StartWriteback();
    }
    bool Close(SystemError& error) override
    {
        // A failed close still closes, as the system's does.
        const bool failed = m_disk.Fails(DiskCall::Close, error);
        SystemError ignored;
        const bool closed = m_inner->Close(failed ? ignored : error);
        return !failed && closed;
    }

  private:
    FailingDisk& m_disk;
    std::unique_ptr<DiskWriter> m_inner;
};

} // namespace

void FailingDisk::FailAt(DiskCall call, int number, SystemError error)
{
    m_failing = call;
    m_failingNumber = number;
    m_error = error;
}

void FailingDisk::BeforeCall(DiskCall call, int number, std::function<void()> action)
{
    m_actionCall = call;
    m_actionNumber = number;
    m_action = std::move(action);
}

void FailingDisk::AlterFacts(const std::string& path, std::function<void(PathFacts&)> alter)
{
    m_alteredPath = path;
    m_alter = std::move(alter);
}

bool FailingDisk::Fails(DiskCall call, SystemError& error)
{
    const int number = ++m_calls[static_cast<std::size_t>(call)];
    if (call == m_actionCall && number == m_actionNumber && m_action)
        m_action();
    if (call != m_failing || number != m_failingNumber)
        return false;
    error = m_error;
    return true;
}

PathFacts FailingDisk::Examine(const std::string& path, bool followLinks, SystemError& error)
{
    if (Fails(DiskCall::Examine, error)) {
        PathFacts facts;
        facts.Kind = PathKind::Unexaminable;
        return facts;
    }
    PathFacts facts = SystemDisk().Examine(path, followLinks, error);
    if (m_alter && path == m_alteredPath)
        m_alter(facts);
    return facts;
}

std::string FailingDisk::ResolveLinks(const std::string& path, SystemError& error)
{
    return SystemDisk().ResolveLinks(path, error);
}

std::unique_ptr<DiskReader> FailingDisk::OpenForReading(const std::string& path, SystemError& error)
{
    if (Fails(DiskCall::OpenForReading, error))
        return nullptr;
    auto inner = SystemDisk().OpenForReading(path, error);
    if (!inner)
        return nullptr;
    return std::make_unique<FailingReader>(*this, std::move(inner));
}

std::unique_ptr<DiskWriter> FailingDisk::CreateNew(const std::string& path, const PathFacts* like,
                                                   SystemError& error, bool* nameTaken)
{
    if (Fails(DiskCall::CreateNew, error)) {
        if (nameTaken)
            *nameTaken = false;
        return nullptr;
    }
    auto inner = SystemDisk().CreateNew(path, like, error, nameTaken);
    if (!inner)
        return nullptr;
    return std::make_unique<FailingWriter>(*this, std::move(inner));
}

bool FailingDisk::Rename(const std::string& from, const std::string& to, bool replace,
                         SystemError& error)
{
    return !Fails(DiskCall::Rename, error) && SystemDisk().Rename(from, to, replace, error);
}

bool FailingDisk::Remove(const std::string& path, SystemError& error)
{
    return !Fails(DiskCall::Remove, error) && SystemDisk().Remove(path, error);
}

std::unique_ptr<DiskLock> FailingDisk::Lock(const std::string& path, bool exclusive,
                                            LockStatus& status, SystemError& error)
{
    if (Fails(DiskCall::Lock, error)) {
        status = LockStatus::Failed;
        return nullptr;
    }
    if (m_refusedLocks != 0) {
        if (m_refusedLocks > 0)
            --m_refusedLocks;
        status = LockStatus::Busy;
        return nullptr;
    }
    return SystemDisk().Lock(path, exclusive, status, error);
}

} // namespace engine::testing
