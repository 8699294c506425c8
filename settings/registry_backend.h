#pragma once

// The five registry operations the settings layer needs of its platform, behind one interface:
// open, create, query, set and close, with the platform's statuses. Two backends implement it:
// the native registry on Windows (advapi32) and a file store elsewhere (file_store.h). The layer
// in registry.h is written once over this interface; tests run one contract suite against both.

#include <cstdint>
#include <memory>
#include <string>

namespace settings {

// A platform status: 0 for success, otherwise the platform's error code. The file store answers
// with the same codes as the native registry so callers never tell the backends apart.
using Status = std::int32_t;
inline constexpr Status kSuccess = 0;
inline constexpr Status kFileNotFound = 2;  // missing key or value
inline constexpr Status kAccessDenied = 5;  // the store can't be read or written
inline constexpr Status kInvalidHandle = 6; // a key handle that is not open, an unknown root
inline constexpr Status kInvalidData = 13;  // a value that can't be written with its type
inline constexpr Status kInvalidParameter = 87;
inline constexpr Status kBadPathname = 161;  // a key path that starts with a backslash
inline constexpr Status kMoreData = 234;     // the data is larger than the buffer
inline constexpr Status kUnhandledType = -1; // a value type the layer does not convert

// A predefined root key, as the platform numbers its handle (a 32-bit value).
using RootKey = std::uint32_t;
inline constexpr RootKey kHkeyClassesRoot = 0x80000000u;
inline constexpr RootKey kHkeyCurrentUser = 0x80000001u;
inline constexpr RootKey kHkeyLocalMachine = 0x80000002u;
inline constexpr RootKey kHkeyUsers = 0x80000003u;

// An open key. kNoKey is the unset handle: every operation on it fails with kInvalidHandle,
// closing it does nothing.
using KeyHandle = std::uintptr_t;
inline constexpr KeyHandle kNoKey = 0;

// Value types in the platform's numbering. Other numbers are legal and kept as they are.
using ValueType = std::uint32_t;
inline constexpr ValueType kRegNone = 0;
inline constexpr ValueType kRegSz = 1;
inline constexpr ValueType kRegExpandSz = 2;
inline constexpr ValueType kRegBinary = 3;
inline constexpr ValueType kRegDword = 4;
inline constexpr ValueType kRegDwordBigEndian = 5;
inline constexpr ValueType kRegMultiSz = 7;

// Access rights asked for by every open and create: query value, set value, create sub-key,
// enumerate sub-keys, notify, create link. Also when the key is only read.
inline constexpr std::uint32_t kKeyAccessRights = 0x3F;

// Key paths are backslash-separated, relative to a root key; paths, value names and string data
// are single-byte text (the system code page on Windows, bytes as they are in the file store).
// Key and value names compare without regard to ASCII case. The empty value name is the key's
// default value.
class RegistryBackend
{
  public:
    virtual ~RegistryBackend() = default;

    // Opens an existing key. On success `key` is a new handle; on failure it is kNoKey.
    virtual Status OpenKey(RootKey root, const std::string& path, KeyHandle& key) = 0;

    // Opens a key, creating it and every missing key above it. `key` as for OpenKey.
    virtual Status CreateKey(RootKey root, const std::string& path, KeyHandle& key) = 0;

    // Reads a value. `type` (may be null) receives its type. `size` is in/out: the size of
    // `data` in bytes on entry, the size of the value's data on return. With a null `data` only
    // the type and the size are given. A buffer smaller than the data gives kMoreData with the
    // needed size in `size`; the buffer's content is then unspecified. String data is returned
    // as stored, its terminating NUL included in the size.
    virtual Status QueryValue(KeyHandle key, const std::string& name, ValueType* type,
                              std::uint8_t* data, std::uint32_t& size) = 0;

    // Stores a value with the given type and bytes, replacing any value of that name.
    virtual Status SetValue(KeyHandle key, const std::string& name, ValueType type,
                            const std::uint8_t* data, std::uint32_t size) = 0;

    // Closes a handle. Closing kNoKey or a handle already closed does nothing harmful.
    virtual Status CloseKey(KeyHandle key) = 0;
};

// The current user's registry of this platform: the native registry on Windows, the file store
// at its usual place (DefaultStorePath in file_store.h) elsewhere.
std::unique_ptr<RegistryBackend> MakeUserRegistry();

} // namespace settings
