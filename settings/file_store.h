#pragma once

// The registry of platforms without one: a single REGEDIT4 text file (reg_file.h) with the
// registry's model and statuses.
//   - Root keys HKEY_CURRENT_USER, HKEY_USERS and HKEY_LOCAL_MACHINE; any other root gives
//     kInvalidHandle.
//   - Statuses: kFileNotFound for a missing key or value, kAccessDenied when the file can't be
//     read or written, kMoreData when the data is larger than the buffer.
//   - A missing file reads as an empty registry; the first write creates it and its folders.
//   - Every operation reads the file afresh, so changes by other programs are seen at once.
//     Writes take an exclusive lock (flock on "<file>.lock" beside it), read the file again under
//     it, apply the one change and replace the file by a complete new copy (a temporary file in
//     the same folder, then rename): two programs saving at once neither tear the file nor lose
//     each other's values, and a reader sees the old or the new file, never a part.
//   - Nothing a person or another program put into the file is lost by a write.
//   - The user's decimal separator (HKEY_CURRENT_USER\Control Panel\International, sDecimal):
//     when the file holds none, a read answers the decimal point of the user's locale as REG_SZ,
//     and that key reads as existing.

#include "settings/reg_file.h"
#include "settings/registry_backend.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace settings {

// Where the current user's store lives: $BREVANTIX_REGISTRY when set and not empty, otherwise
// $XDG_CONFIG_HOME/brevantix/registry.reg, with ~/.config when XDG_CONFIG_HOME is unset or not
// an absolute path.
std::filesystem::path DefaultStorePath();

class FileStore final : public RegistryBackend
{
  public:
    // `decimalPoint` gives the user's decimal separator when the store holds none; by default
    // that of the user's locale (UserDecimalPoint in locale_decimal.h).
    explicit FileStore(std::filesystem::path file, std::function<std::string()> decimalPoint = {});

    const std::filesystem::path& File() const { return m_file; }

    Status OpenKey(RootKey root, const std::string& path, KeyHandle& key) override;
    Status CreateKey(RootKey root, const std::string& path, KeyHandle& key) override;
    Status QueryValue(KeyHandle key, const std::string& name, ValueType* type, std::uint8_t* data,
                      std::uint32_t& size) override;
    Status SetValue(KeyHandle key, const std::string& name, ValueType type,
                    const std::uint8_t* data, std::uint32_t size) override;
    Status CloseKey(KeyHandle key) override;

    // Reads the whole store: kSuccess (an empty registry when the file is missing) or
    // kAccessDenied.
    Status Load(RegFile& registry) const;

  private:
    struct OpenedKey
    {
        RootKey root = 0;
        KeyPath path;
    };

    Status Open(RootKey root, const std::string& path, KeyHandle& key, bool create);
    // Under the lock: reads the store, applies `change`, and writes the store when the change
    // returned kSuccess.
    Status Update(const std::function<Status(RegFile&)>& change);
    bool HasKey(const RegFile& registry, RootKey root, const KeyPath& path) const;

    std::filesystem::path m_file;
    std::function<std::string()> m_decimalPoint;
    std::map<KeyHandle, OpenedKey> m_keys;
    KeyHandle m_nextKey = 1;
};

} // namespace settings
