/*
 * Implements the registry backend over one text file. Every call loads and parses the file afresh;
 * a handle is only a number mapped in m_keys to a root and a parsed key path, so an open key never
 * holds the file. Changes go through Update, which creates the folder, takes an exclusive flock on
 * a separate lock file, reads and parses the store again, applies the change, and, only when the
 * serialised text differs, replaces the file by a temporary that is written, synced and renamed
 * over it. Reads of the user's decimal separator fall back to the m_decimalPoint callback when the
 * file holds none, and the keys above that value read as existing.
 */
#include "settings/file_store.h"

#include "settings/locale_decimal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace settings {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDecimalKey[] = {"Control Panel", "International"};
constexpr std::string_view kDecimalValue = "sDecimal";

bool IsKnownRoot(RootKey root)
{
    return root == kHkeyCurrentUser || root == kHkeyUsers || root == kHkeyLocalMachine;
}

// Whether `path` is the key of the user's decimal separator (whole) or a key above it.
bool IsDecimalKey(RootKey root, const KeyPath& path, bool whole)
{
    // With `whole` false, any non-empty leading part matches, so {"Control Panel"} alone counts as
    // a key above; with `whole` true, both parts are needed.
    if (root != kHkeyCurrentUser || path.empty() || path.size() > std::size(kDecimalKey) ||
        (whole && path.size() != std::size(kDecimalKey)))
        return false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (!SameName(path[i], kDecimalKey[i]))
            return false;
    }
    return true;
}

// A file descriptor closed when it goes out of scope.
class Descriptor
{
  public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }
    // Closes now, reporting whether the close succeeded (a delayed write error shows here).
    bool Close()
    {
        const int fd = m_fd;
        // The descriptor is cleared before closing, so the destructor never closes it a second
        // time, even when this close fails.
        m_fd = -1;
        return ::close(fd) == 0;
    }

  private:
    int m_fd;
};

// Reads the whole file: 0 and its bytes, ENOENT when it is missing, another errno on failure.
// Anything but an ordinary file (a folder, a FIFO, a device) is a failure: it is opened without
// waiting (a FIFO without a writer would block the open) and never read.
int ReadWholeFile(const fs::path& file, std::string& text)
{
    text.clear();
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0)
        return errno;
    struct stat info
    {
    };
    if (::fstat(fd.Get(), &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode))
        return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    char buffer[8192];
    for (;;) {
        // A read of 0 bytes ends the file; an interrupted read is retried.
        const ssize_t count = ::read(fd.Get(), buffer, sizeof buffer);
        if (count == 0)
            return 0;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

bool WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        // write may take only part of the text; the loop goes on from where it stopped.
        const ssize_t count = ::write(fd, text.data(), text.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// Replaces `file` by a complete new copy holding `text`: a temporary file in the same folder,
// flushed to disk, then renamed over it. The file keeps its permissions; a new one is private.
bool ReplaceFile(const fs::path& file, std::string_view text)
{
    std::string name = file.string() + ".XXXXXX";
    Descriptor fd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd.Get() < 0)
        return false;
    struct stat old
    {
    };
    // Steps run in order and stop at the first failure: write everything, copy the old file's mode
    // when one exists (a failing stat means a new file, which keeps the temporary's private mode),
    // fsync, close with a check, then rename. On failure the temporary is removed.
    const bool written =
        WriteAll(fd.Get(), text) &&
        (::stat(file.c_str(), &old) != 0 || ::fchmod(fd.Get(), old.st_mode & 07777) == 0) &&
        ::fsync(fd.Get()) == 0 && fd.Close() && ::rename(name.c_str(), file.c_str()) == 0;
    if (!written)
        ::unlink(name.c_str());
    return written;
}

} // namespace

fs::path DefaultStorePath()
{
    // An empty variable counts as unset.
    if (const char* store = std::getenv("BREVANTIX_REGISTRY"); store && *store)
        return store;
    fs::path config;
    // A relative XDG_CONFIG_HOME is ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        config = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            // Without HOME the password database is asked; when that also fails, the current
            // folder is used.
            const passwd* user = ::getpwuid(::getuid());
            home = user ? user->pw_dir : nullptr;
        }
        config = fs::path(home ? home : ".") / ".config";
    }
    return config / "brevantix" / "registry.reg";
}

std::unique_ptr<RegistryBackend> MakeUserRegistry()
{
    return std::make_unique<FileStore>(DefaultStorePath());
}

FileStore::FileStore(fs::path file, std::function<std::string()> decimalPoint)
    : m_file(std::move(file)), m_decimalPoint(std::move(decimalPoint))
{
    // An empty callback is replaced, so m_decimalPoint can always be called.
    if (!m_decimalPoint)
        m_decimalPoint = UserDecimalPoint;
}

Status FileStore::Load(RegFile& registry) const
{
    std::string text;
    const int error = ReadWholeFile(m_file, text);
    // A missing file is an empty registry, not an error.
    if (error == ENOENT) {
        registry = RegFile();
        return kSuccess;
    }
    if (error != 0)
        return kAccessDenied;
    // An empty file is not parsed.
    registry = text.empty() ? RegFile() : RegFile::Parse(text);
    return kSuccess;
}

Status FileStore::Update(const std::function<Status(RegFile&)>& change)
{
    std::error_code error;
    const fs::path folder = m_file.parent_path();
    // A bare file name has no parent folder, so none is created and `error` stays clear.
    if (!folder.empty())
        fs::create_directories(folder, error);
    if (error)
        return kAccessDenied;

    // The lock lives in a file of its own: the store itself is replaced by every write.
    const fs::path lockFile = m_file.string() + ".lock";
    // O_CREAT lets the first writer make the lock file; read-only access is enough for flock.
    Descriptor lock(::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644));
    if (lock.Get() < 0)
        return kAccessDenied;
    // flock waits until the lock is exclusively held; an interrupted wait is retried.
    while (::flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return kAccessDenied;
    }

    // Read again under the lock: another program may have saved since this one last looked.
    std::string before;
    const int readError = ReadWholeFile(m_file, before);
    // A missing store under the lock is fine: this write is the first.
    if (readError != 0 && readError != ENOENT)
        return kAccessDenied;
    RegFile registry = before.empty() ? RegFile() : RegFile::Parse(before);
    // A change that fails leaves the file untouched.
    if (const Status status = change(registry); status != kSuccess)
        return status;
    const std::string after = registry.Serialize();
    // Nothing is written when the text is unchanged, for example when creating a key that already
    // exists.
    if (after == before)
        return kSuccess;

    // A store reached through a symbolic link is written where the link points, and stays a link.
    fs::path target = m_file;
    // Replacing at the link's target keeps the rename from turning the link into a regular file;
    // when the target can't be resolved, the link's own path is used.
    if (fs::is_symlink(m_file, error)) {
        const fs::path resolved = fs::weakly_canonical(m_file, error);
        if (!error)
            target = resolved;
    }
    return ReplaceFile(target, after) ? kSuccess : kAccessDenied;
}

bool FileStore::HasKey(const RegFile& registry, RootKey root, const KeyPath& path) const
{
    // The decimal key and the key above it count as existing even when the file lacks them.
    return registry.HasKey(root, path) || IsDecimalKey(root, path, false);
}

Status FileStore::Open(RootKey root, const std::string& path, KeyHandle& key, bool create)
{
    // The handle is cleared first, so every failure leaves kNoKey.
    key = kNoKey;
    if (!IsKnownRoot(root))
        return kInvalidHandle;
    KeyPath parts;
    if (const Status status = SplitKeyPath(path, parts); status != kSuccess)
        return status;
    RegFile registry;
    if (const Status status = Load(registry); status != kSuccess)
        return status;
    // A missing key is added to the file only when creating; an existing key opens without any
    // write.
    if (!HasKey(registry, root, parts)) {
        if (!create)
            return kFileNotFound;
        const Status status = Update([&](RegFile& current) {
            current.AddKey(root, parts);
            return kSuccess;
        });
        if (status != kSuccess)
            return status;
    }
    // Handles count up from 1 and are never reused during one object's lifetime.
    key = m_nextKey++;
    m_keys[key] = OpenedKey{root, std::move(parts)};
    return kSuccess;
}

Status FileStore::OpenKey(RootKey root, const std::string& path, KeyHandle& key)
{
    return Open(root, path, key, false);
}

Status FileStore::CreateKey(RootKey root, const std::string& path, KeyHandle& key)
{
    return Open(root, path, key, true);
}

Status FileStore::QueryValue(KeyHandle key, const std::string& name, ValueType* type,
                             std::uint8_t* data, std::uint32_t& size)
{
    const auto opened = m_keys.find(key);
    if (opened == m_keys.end())
        return kInvalidHandle;
    RegFile registry;
    if (const Status status = Load(registry); status != kSuccess)
        return status;
    const OpenedKey& where = opened->second;
    std::optional<StoredValue> value = registry.FindValue(where.root, where.path, name);
    // The fallback applies only when the file has no value: a stored value wins, whatever it
    // holds. The locale's text gets a terminating NUL, so "," gives 2 bytes.
    if (!value && IsDecimalKey(where.root, where.path, true) && SameName(name, kDecimalValue)) {
        const std::string point = m_decimalPoint();
        value = StoredValue{kRegSz, std::vector<std::uint8_t>(point.begin(), point.end())};
        value->data.push_back(0);
    }
    if (!value)
        return kFileNotFound;

    if (type)
        *type = value->type;
    const auto needed = static_cast<std::uint32_t>(value->data.size());
    // `size` is in and out: with no buffer this is a size query that succeeds; a buffer too small
    // gets kMoreData and the size needed, and nothing is copied.
    if (data && size < needed) {
        size = needed;
        return kMoreData;
    }
    if (data)
        std::copy(value->data.begin(), value->data.end(), data);
    size = needed;
    return kSuccess;
}

Status FileStore::SetValue(KeyHandle key, const std::string& name, ValueType type,
                           const std::uint8_t* data, std::uint32_t size)
{
    const auto opened = m_keys.find(key);
    if (opened == m_keys.end())
        return kInvalidHandle;
    // A null buffer is allowed only with size 0, which stores an empty value.
    if (!data && size > 0)
        return kInvalidParameter;
    const OpenedKey where = opened->second;
    StoredValue value{type, data ? std::vector<std::uint8_t>(data, data + size)
                                 : std::vector<std::uint8_t>()};
    return Update(
        [&](RegFile& registry) { return registry.SetValue(where.root, where.path, name, value); });
}

Status FileStore::CloseKey(KeyHandle key)
{
    // Closing an unknown or already closed handle gives kInvalidHandle.
    return m_keys.erase(key) > 0 ? kSuccess : kInvalidHandle;
}

} // namespace settings
