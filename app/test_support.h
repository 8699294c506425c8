#pragma once

// Test doubles and helpers shared by the desktop program's tests and its screenshot tool: a
// registry in memory, a message sink and a launcher that record, temporary folders, fixtures.

#include "app/command_line.h"
#include "report/analysis_tree.h"
#include "settings/interaction.h"
#include "settings/registry_backend.h"
#include "testing/files.h"
#include "testing/temp_folder.h"
#include "ui_text/language.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace app::testing {

// The texts of one language's table.
report::TextLookup Table(ui_text::Language language);

struct ShownMessage
{
    std::string Text;
    std::string Caption;
    settings::MessageIcon Icon = settings::MessageIcon::None;

    bool operator==(const ShownMessage&) const = default;
};

// For test failure messages: the caption, the icon and the text.
void PrintTo(const ShownMessage& message, std::ostream* out);

class RecordingMessages final : public settings::MessageSink
{
  public:
    void ShowMessage(const std::string& text, const std::string& caption,
                     settings::MessageIcon icon) override
    {
        Shown.push_back({text, caption, icon});
    }
    std::vector<ShownMessage> Shown;
};

class RecordingLauncher final : public settings::Launcher
{
  public:
    bool Launch(const std::string& commandLine, settings::WindowShow) override
    {
        Launched.push_back(commandLine);
        return true;
    }
    std::vector<std::string> Launched;
};

// A registry in memory with the platform's statuses. Key paths and value names ignore ASCII
// case. `RefuseWrites` makes every create and set fail with access denied.
class MemoryRegistry final : public settings::RegistryBackend
{
  public:
    settings::Status OpenKey(settings::RootKey root, const std::string& path,
                             settings::KeyHandle& key) override;
    settings::Status CreateKey(settings::RootKey root, const std::string& path,
                               settings::KeyHandle& key) override;
    settings::Status QueryValue(settings::KeyHandle key, const std::string& name,
                                settings::ValueType* type, std::uint8_t* data,
                                std::uint32_t& size) override;
    settings::Status SetValue(settings::KeyHandle key, const std::string& name,
                              settings::ValueType type, const std::uint8_t* data,
                              std::uint32_t size) override;
    settings::Status CloseKey(settings::KeyHandle key) override;

    // A REG_SZ value put in place directly, its key created.
    void PutText(const std::string& path, const std::string& name, const std::string& text);
    // The text of a REG_SZ value without its NUL; "" when missing.
    std::string TextOf(const std::string& path, const std::string& name) const;
    bool HasKey(const std::string& path) const;

    bool RefuseWrites = false;

  private:
    using Value = std::pair<settings::ValueType, std::vector<std::uint8_t>>;
    using Key = std::map<std::string, Value>;
    static std::string Fold(std::string text);

    std::map<std::string, Key> m_keys; // by "<root>\<folded path>"
    std::map<settings::KeyHandle, std::string> m_open;
    settings::KeyHandle m_next = 1;
};

// A registry whose decimal separator is already ".", so start-up shows nothing for it.
void PutDecimalPoint(MemoryRegistry& registry);

// What the unattended run asks of the folders for an absolute path: "drive X:" when it has a
// drive part, then "folder <folder part>", as the recording doubles log them.
std::vector<std::string> FolderChanges(const std::string& path);

// A fresh folder, removed with everything in it at the end of the test.
using TempFolder = testing_support::TempFolder;

// The path of a fixture of app/testdata.
std::filesystem::path FixturePath(const std::string& name);

// Copies a fixture into `folder` (under `newName` when given) and returns the copy's path.
std::filesystem::path CopyFixture(const std::string& name, const std::filesystem::path& folder,
                                  const std::string& newName = "");

// The fixture bracket.igs with two faults, written into `folder` as `name`: its first card
// grows to 81 columns and an empty line stands before the T line.
std::filesystem::path FaultyCopy(const std::filesystem::path& folder,
                                 const std::string& name = "faulty.igs");

// Whole files (see testing/files.h).
using testing_support::FilesIn;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

// Makes a folder the current one for the scope, then goes back.
class CurrentFolder
{
  public:
    explicit CurrentFolder(const std::filesystem::path& folder);
    ~CurrentFolder();
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

  private:
    std::filesystem::path m_previous;
};

} // namespace app::testing
