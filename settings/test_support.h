#pragma once

// Test doubles shared by the settings tests: a message sink and a launcher that record what they
// are asked, and an in-memory registry whose failures can be chosen.

#include "settings/interaction.h"
#include "settings/registry_backend.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace settings::testing {

// Names the cases of a parameterised test after their `name` field.
struct CaseName
{
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return std::string(info.param.name);
    }
};

struct ShownMessage
{
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::None;
};

// Messages and launches go into one list of events, so that tests can check their order.
struct EventLog
{
    std::vector<std::string> events;
};

class RecordingSink final : public MessageSink
{
  public:
    explicit RecordingSink(EventLog* log = nullptr) : m_log(log) {}
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override;
    std::vector<ShownMessage> messages;

  private:
    EventLog* m_log;
};

class RecordingLauncher final : public Launcher
{
  public:
    explicit RecordingLauncher(EventLog* log = nullptr, bool succeed = true)
        : m_log(log), m_succeed(succeed)
    {}
    bool Launch(const std::string& commandLine, WindowShow show) override;
    std::vector<std::pair<std::string, WindowShow>> launches;

  private:
    EventLog* m_log;
    bool m_succeed;
};

// An in-memory registry with the platform's statuses, for tests of the layer above it. Every
// operation can be made to fail with a chosen status; open handles are counted so that tests
// see a key left open. Key and value names ignore ASCII case; paths are taken as given (no
// splitting), which is all the layer's tests need.
class FakeRegistry final : public RegistryBackend
{
  public:
    Status OpenKey(RootKey root, const std::string& path, KeyHandle& key) override;
    Status CreateKey(RootKey root, const std::string& path, KeyHandle& key) override;
    Status QueryValue(KeyHandle key, const std::string& name, ValueType* type, std::uint8_t* data,
                      std::uint32_t& size) override;
    Status SetValue(KeyHandle key, const std::string& name, ValueType type,
                    const std::uint8_t* data, std::uint32_t size) override;
    Status CloseKey(KeyHandle key) override;

    // Puts a value in place directly (creating its key).
    void Put(RootKey root, const std::string& path, const std::string& name, ValueType type,
             std::vector<std::uint8_t> data);
    void PutText(RootKey root, const std::string& path, const std::string& name,
                 const std::string& text, ValueType type = kRegSz);
    bool HasKey(RootKey root, const std::string& path) const;
    struct Value
    {
        ValueType type = kRegNone;
        std::vector<std::uint8_t> data;
    };
    std::optional<Value> Get(RootKey root, const std::string& path, const std::string& name) const;

    // Statuses to answer instead of doing the operation; 0 does it.
    Status openStatus = kSuccess;
    Status createStatus = kSuccess;
    Status setStatus = kSuccess;
    Status dataQueryStatus = kSuccess; // queries with a buffer only

    int OpenHandles() const { return static_cast<int>(m_open.size()); }
    int createCalls = 0;
    int setCalls = 0;

  private:
    using KeyId = std::pair<RootKey, std::string>;
    static KeyId Id(RootKey root, const std::string& path);
    std::map<KeyId, std::map<std::string, Value>> m_keys;
    std::map<KeyHandle, KeyId> m_open;
    KeyHandle m_next = 1;
};

// Bytes of a text, with a NUL added when `nul` is set.
std::vector<std::uint8_t> Bytes(const std::string& text, bool nul = false);

// A fresh folder, removed with everything in it at the end of the test.
using TempFolder = testing_support::TempFolder;

// Sets (or, with nullopt, unsets) an environment variable for the life of the object.
class ScopedEnv
{
  public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace settings::testing
