// The native registry through advapi32. Statuses are the platform's own codes, which the layer
// and the file store share, so they pass through unchanged.

#include "settings/registry_backend.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace settings {
namespace {

// A predefined root key as the platform's headers define it: the 32-bit value sign-extended to
// the width of a handle.
HKEY RootHandle(RootKey root)
{
    // Converting to LONG and then LONG_PTR sign-extends a root whose high bit is set, so on a
    // 64-bit build its upper half fills with ones. Widening through an unsigned type alone would
    // fill it with zeros and give a handle that names no predefined key.
    return reinterpret_cast<HKEY>(
        static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(root))));
}

HKEY KeyOf(KeyHandle key)
{
    return reinterpret_cast<HKEY>(key);
}

class NativeRegistry final : public RegistryBackend
{
  public:
    // On failure the out-handle becomes kNoKey, so a stale value from the caller never survives;
    // the status goes back exactly as the platform gave it.
    Status OpenKey(RootKey root, const std::string& path, KeyHandle& key) override
    {
        HKEY opened = nullptr;
        const LONG status =
            RegOpenKeyExA(RootHandle(root), path.c_str(), 0, kKeyAccessRights, &opened);
        key = status == ERROR_SUCCESS ? reinterpret_cast<KeyHandle>(opened) : kNoKey;
        return status;
    }

    // Opens the key when it exists, otherwise creates it along with every missing key above it,
    // with the same out-handle rule as OpenKey.
    Status CreateKey(RootKey root, const std::string& path, KeyHandle& key) override
    {
        HKEY created = nullptr;
        DWORD disposition = 0;
        const LONG status =
            RegCreateKeyExA(RootHandle(root), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            kKeyAccessRights, nullptr, &created, &disposition);
        key = status == ERROR_SUCCESS ? reinterpret_cast<KeyHandle>(created) : kNoKey;
        return status;
    }

    // size carries the buffer's capacity in and the value's length out, also on ERROR_MORE_DATA,
    // so nullptr data with size 0 asks for the length alone. The type is written only when the
    // value was found.
    Status QueryValue(KeyHandle key, const std::string& name, ValueType* type, std::uint8_t* data,
                      std::uint32_t& size) override
    {
        if (key == kNoKey)
            return ERROR_INVALID_HANDLE;
        DWORD found = 0;
        DWORD bytes = size;
        const LONG status =
            RegQueryValueExA(KeyOf(key), name.c_str(), nullptr, &found, data, &bytes);
        if (type && (status == ERROR_SUCCESS || status == ERROR_MORE_DATA))
            *type = found;
        size = bytes;
        return status;
    }

    Status SetValue(KeyHandle key, const std::string& name, ValueType type,
                    const std::uint8_t* data, std::uint32_t size) override
    {
        if (key == kNoKey)
            return ERROR_INVALID_HANDLE;
        return RegSetValueExA(KeyOf(key), name.c_str(), 0, type, data, size);
    }

    Status CloseKey(KeyHandle key) override
    {
        if (key == kNoKey)
            return ERROR_INVALID_HANDLE;
        return RegCloseKey(KeyOf(key));
    }
};

} // namespace

std::unique_ptr<RegistryBackend> MakeUserRegistry()
{
    return std::make_unique<NativeRegistry>();
}

} // namespace settings
