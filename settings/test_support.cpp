#include "test_support.h"

#include <algorithm>
#include <cstdlib>

namespace settings::testing {

void RecordingSink::ShowMessage(const std::string& text, const std::string& caption,
                                MessageIcon icon)
{
    messages.push_back({text, caption, icon});
    if (m_log)
        m_log->events.push_back("message: " + text);
}

bool RecordingLauncher::Launch(const std::string& commandLine, WindowShow show)
{
    launches.emplace_back(commandLine, show);
    if (m_log)
        m_log->events.push_back("launch: " + commandLine);
    return m_succeed;
}

namespace {

// Names compare without regard to ASCII case, so they are kept in small letters.
std::string Lower(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return name;
}

} // namespace

FakeRegistry::KeyId FakeRegistry::Id(RootKey root, const std::string& path)
{
    return {root, Lower(path)};
}

Status FakeRegistry::OpenKey(RootKey root, const std::string& path, KeyHandle& key)
{
    key = kNoKey;
    if (openStatus != kSuccess)
        return openStatus;
    if (!m_keys.contains(Id(root, path)))
        return kFileNotFound;
    key = m_next++;
    m_open[key] = Id(root, path);
    return kSuccess;
}

Status FakeRegistry::CreateKey(RootKey root, const std::string& path, KeyHandle& key)
{
    ++createCalls;
    key = kNoKey;
    if (createStatus != kSuccess)
        return createStatus;
    m_keys[Id(root, path)];
    key = m_next++;
    m_open[key] = Id(root, path);
    return kSuccess;
}

Status FakeRegistry::QueryValue(KeyHandle key, const std::string& name, ValueType* type,
                                std::uint8_t* data, std::uint32_t& size)
{
    const auto opened = m_open.find(key);
    if (opened == m_open.end())
        return kInvalidHandle;
    if (data && dataQueryStatus != kSuccess)
        return dataQueryStatus;
    const auto& values = m_keys[opened->second];
    const auto value = values.find(Lower(name));
    if (value == values.end())
        return kFileNotFound;
    if (type)
        *type = value->second.type;
    const auto needed = static_cast<std::uint32_t>(value->second.data.size());
    if (data && size < needed) {
        size = needed;
        return kMoreData;
    }
    if (data)
        std::copy(value->second.data.begin(), value->second.data.end(), data);
    size = needed;
    return kSuccess;
}

Status FakeRegistry::SetValue(KeyHandle key, const std::string& name, ValueType type,
                              const std::uint8_t* data, std::uint32_t size)
{
    ++setCalls;
    const auto opened = m_open.find(key);
    if (opened == m_open.end())
        return kInvalidHandle;
    if (setStatus != kSuccess)
        return setStatus;
    m_keys[opened->second][Lower(name)] = Value{type, std::vector<std::uint8_t>(data, data + size)};
    return kSuccess;
}

Status FakeRegistry::CloseKey(KeyHandle key)
{
    return m_open.erase(key) > 0 ? kSuccess : kInvalidHandle;
}

void FakeRegistry::Put(RootKey root, const std::string& path, const std::string& name,
                       ValueType type, std::vector<std::uint8_t> data)
{
    m_keys[Id(root, path)][Lower(name)] = Value{type, std::move(data)};
}

void FakeRegistry::PutText(RootKey root, const std::string& path, const std::string& name,
                           const std::string& text, ValueType type)
{
    Put(root, path, name, type, Bytes(text, true));
}

bool FakeRegistry::HasKey(RootKey root, const std::string& path) const
{
    return m_keys.contains(Id(root, path));
}

std::optional<FakeRegistry::Value> FakeRegistry::Get(RootKey root, const std::string& path,
                                                     const std::string& name) const
{
    const auto key = m_keys.find(Id(root, path));
    if (key == m_keys.end())
        return std::nullopt;
    const auto value = key->second.find(Lower(name));
    if (value == key->second.end())
        return std::nullopt;
    return value->second;
}

std::vector<std::uint8_t> Bytes(const std::string& text, bool nul)
{
    std::vector<std::uint8_t> data(text.begin(), text.end());
    if (nul)
        data.push_back(0);
    return data;
}

namespace {

void SetEnv(const std::string& name, const std::optional<std::string>& value)
{
#ifdef _WIN32
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
#endif
}

} // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : m_name(std::move(name))
{
    if (const char* old = std::getenv(m_name.c_str()))
        m_old = old;
    SetEnv(m_name, value);
}

ScopedEnv::~ScopedEnv()
{
    SetEnv(m_name, m_old);
}

} // namespace settings::testing
