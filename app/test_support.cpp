/*
 * Implements the shared test helpers: text lookups per language, printing of shown messages, an
 * in-memory registry, expected folder changes, fixture copies and a scoped current folder. The
 * registry keeps each key in one map under "<root>\<folded path>", holding folded value names
 * mapped to a type and raw bytes. Handles from OpenKey or CreateKey point at those names until
 * CloseKey. PutText, TextOf and HasKey reach the current-user root directly, without handles and
 * regardless of RefuseWrites, so tests can seed values and inspect what the code under test wrote.
 */
#include "app/test_support.h"

#include "settings/decimal_check.h"
#include "ui_text/texts.h"

#include <fstream>
#include <sstream>

namespace app::testing {

report::TextLookup Table(ui_text::Language language)
{
    // The language is captured by value, so the lookup stays valid after the caller's variable is
    // gone.
    return [language](std::int32_t number) { return ui_text::LoadText(number, language); };
}

void PrintTo(const ShownMessage& message, std::ostream* out)
{
    *out << "[" << message.Caption << "|"
         << (message.Icon == settings::MessageIcon::Error ? "error" : "no icon") << "] "
         << message.Text;
}

std::string MemoryRegistry::Fold(std::string text)
{
    // Only ASCII letters fold; other bytes stay as they are.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

settings::Status MemoryRegistry::OpenKey(settings::RootKey root, const std::string& path,
                                         settings::KeyHandle& key)
{
    key = settings::kNoKey;
    const std::string name = std::to_string(root) + "\\" + Fold(path);
    if (m_keys.count(name) == 0)
        return settings::kFileNotFound;
    // Handles count up from 1 and are never reused, so opening the same key twice gives two
    // handles.
    key = m_next++;
    m_open[key] = name;
    return settings::kSuccess;
}

settings::Status MemoryRegistry::CreateKey(settings::RootKey root, const std::string& path,
                                           settings::KeyHandle& key)
{
    key = settings::kNoKey;
    if (RefuseWrites)
        return settings::kAccessDenied;
    const std::string name = std::to_string(root) + "\\" + Fold(path);
    // Makes an empty key when it is missing and keeps an existing key's values; parent paths are
    // not created.
    m_keys[name];
    key = m_next++;
    m_open[key] = name;
    return settings::kSuccess;
}

settings::Status MemoryRegistry::QueryValue(settings::KeyHandle key, const std::string& name,
                                            settings::ValueType* type, std::uint8_t* data,
                                            std::uint32_t& size)
{
    const auto open = m_open.find(key);
    if (open == m_open.end())
        return settings::kInvalidHandle;
    // The named key is present here, since a handle is handed out only for a key that exists or
    // was just created.
    const Key& values = m_keys[open->second];
    const auto value = values.find(Fold(name));
    if (value == values.end())
        return settings::kFileNotFound;
    if (type != nullptr)
        *type = value->second.first;
    const auto& bytes = value->second.second;
    const auto needed = static_cast<std::uint32_t>(bytes.size());
    if (data == nullptr) {
        size = needed;
        return settings::kSuccess;
    }
    // Follows the two-call size protocol: a value "." stored with its NUL needs 2 bytes, so size 1
    // gets kMoreData with size set to 2.
    if (size < needed) {
        size = needed;
        return settings::kMoreData;
    }
    std::copy(bytes.begin(), bytes.end(), data);
    size = needed;
    return settings::kSuccess;
}

settings::Status MemoryRegistry::SetValue(settings::KeyHandle key, const std::string& name,
                                          settings::ValueType type, const std::uint8_t* data,
                                          std::uint32_t size)
{
    const auto open = m_open.find(key);
    if (open == m_open.end())
        return settings::kInvalidHandle;
    // The handle is checked first, so an unknown handle reports kInvalidHandle even while writes
    // are refused.
    if (RefuseWrites)
        return settings::kAccessDenied;
    m_keys[open->second][Fold(name)] = {type, std::vector<std::uint8_t>(data, data + size)};
    return settings::kSuccess;
}

settings::Status MemoryRegistry::CloseKey(settings::KeyHandle key)
{
    // Closing an unknown or already closed handle still succeeds.
    m_open.erase(key);
    return settings::kSuccess;
}

void MemoryRegistry::PutText(const std::string& path, const std::string& name,
                             const std::string& text)
{
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    m_keys[std::to_string(settings::kHkeyCurrentUser) + "\\" + Fold(path)][Fold(name)] = {
        settings::kRegSz, std::move(bytes)};
}

std::string MemoryRegistry::TextOf(const std::string& path, const std::string& name) const
{
    const auto key = m_keys.find(std::to_string(settings::kHkeyCurrentUser) + "\\" + Fold(path));
    if (key == m_keys.end())
        return {};
    const auto value = key->second.find(Fold(name));
    if (value == key->second.end())
        return {};
    std::string text(value->second.second.begin(), value->second.second.end());
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

bool MemoryRegistry::HasKey(const std::string& path) const
{
    return m_keys.count(std::to_string(settings::kHkeyCurrentUser) + "\\" + Fold(path)) != 0;
}

void PutDecimalPoint(MemoryRegistry& registry)
{
    registry.PutText(std::string(settings::kInternationalKey),
                     std::string(settings::kDecimalValueName), ".");
}

std::vector<std::string> FolderChanges(const std::string& path)
{
    std::vector<std::string> log;
    // When PathPart gives no drive part, only the folder entry is logged.
    if (const std::string drive = PathPart(path, 0); !drive.empty())
        log.push_back("drive " + drive);
    log.push_back("folder " + PathPart(path, 1));
    return log;
}

std::filesystem::path FixturePath(const std::string& name)
{
    return std::filesystem::path(BREVANTIX_APP_FIXTURE_DIR) / name;
}

std::filesystem::path CopyFixture(const std::string& name, const std::filesystem::path& folder,
                                  const std::string& newName)
{
    const auto target = folder / (newName.empty() ? name : newName);
    // Overwriting lets a test copy the same fixture into one folder more than once.
    std::filesystem::copy_file(FixturePath(name), target,
                               std::filesystem::copy_options::overwrite_existing);
    // The permissions are replaced, not added to, so the copy ends up readable and writable by its
    // owner alone whatever the fixture's own permissions are.
    std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_write);
    return target;
}

std::filesystem::path FaultyCopy(const std::filesystem::path& folder, const std::string& name)
{
    std::string text = ReadBytes(FixturePath("bracket.igs"));
    text.insert(text.rfind("S0000002G"), "\r\n");
    // Offset 80 lies in the first card, which grows by one column.
    text.insert(80, "!");
    const auto path = folder / name;
    WriteBytes(path, text);
    return path;
}

CurrentFolder::CurrentFolder(const std::filesystem::path& folder)
    : m_previous(std::filesystem::current_path())
{
    std::filesystem::current_path(folder);
}

CurrentFolder::~CurrentFolder()
{
    std::error_code error;
    // The error_code overload keeps the destructor from throwing; a failed return is silently
    // ignored.
    std::filesystem::current_path(m_previous, error);
}

} // namespace app::testing
