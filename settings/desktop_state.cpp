/*
 * Keeps the main window's layout and the recent-file list in per-user settings through ReadSetting
 * and WriteSetting, each group in a section of its own under HKEY_CURRENT_USER. Every number read
 * passes through Number, which accepts only a stored number or a decimal text within range and
 * gives 0 otherwise; 0 is the layout's mark for a value that is not stored. Saving skips those
 * zeros, so a partial layout leaves the values saved earlier in place. WithRecentFile and
 * WithoutGoneFiles are pure list operations that callers combine with LoadRecentFiles and
 * SaveRecentFiles.
 */
#include "settings/desktop_state.h"

#include "settings/options.h"
#include "settings/registry.h"

#include <algorithm>
#include <charconv>

namespace settings {
namespace {

constexpr std::string_view kWidthValue = "Width";
constexpr std::string_view kHeightValue = "Height";
constexpr std::string_view kSplitterValue = "SplitterPosition";
constexpr std::string_view kShareValue = "SplitterShare";

RegistryValue Read(RegistryBackend& registry, std::string_view section, std::string_view name)
{
    return ReadSetting(registry, kSettingsApplication, section, std::string(name), "",
                       kHkeyCurrentUser, kSettingsBase);
}

void Write(RegistryBackend& registry, std::string_view section, std::string_view name,
           std::string_view text)
{
    WriteSetting(registry, kSettingsApplication, section, std::string(name), text, kHkeyCurrentUser,
                 kSettingsBase);
}

// Gives a value from 1 to `largest`, or 0. Example: " 900 " is trimmed to "900" and gives 900;
// "900px" stops from_chars before "px" and gives 0; "+900" is refused by from_chars; an
// overflowing text reports result_out_of_range. A value that is neither number nor text stays 0.
int Number(const RegistryValue& value, int largest)
{
    long long number = 0;
    if (value.IsNumber()) {
        number = value.AsNumber();
    } else if (value.IsText()) {
        std::string_view text = value.AsText();
        // Only spaces are trimmed, not tabs or other blanks.
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error != std::errc() || end != text.data() + text.size())
            return 0;
    }
    // The range is checked on the long long before narrowing, so the cast never loses digits.
    return number >= 1 && number <= largest ? static_cast<int>(number) : 0;
}

int Pixels(const RegistryValue& value)
{
    return Number(value, kLargestStoredPixels);
}

std::string RecentValueName(std::size_t index)
{
    // Index 0 gives "File1", so the names run from "File1" to "File8".
    return "File" + std::to_string(index + 1);
}

} // namespace

WindowLayout LoadWindowLayout(RegistryBackend& registry)
{
    WindowLayout layout;
    layout.Width = Pixels(Read(registry, kWindowSection, kWidthValue));
    layout.Height = Pixels(Read(registry, kWindowSection, kHeightValue));
    layout.SplitterPosition = Pixels(Read(registry, kWindowSection, kSplitterValue));
    // A share is capped at kSplitterShareWhole - 1, so the whole can never be read back as a
    // share.
    layout.SplitterShare =
        Number(Read(registry, kWindowSection, kShareValue), kSplitterShareWhole - 1);
    return layout;
}

void SaveWindowLayout(RegistryBackend& registry, const WindowLayout& layout)
{
    const std::pair<std::string_view, int> values[] = {{kWidthValue, layout.Width},
                                                       {kHeightValue, layout.Height},
                                                       {kSplitterValue, layout.SplitterPosition},
                                                       {kShareValue, layout.SplitterShare}};
    for (const auto& [name, pixels] : values) {
        // 0 means not stored; skipping it keeps whatever was written before.
        if (pixels != 0)
            Write(registry, kWindowSection, name, std::to_string(pixels));
    }
}

std::vector<std::string> LoadRecentFiles(RegistryBackend& registry)
{
    std::vector<std::string> files;
    // Exactly kRecentFileCount names are read, so a value such as "File9" is never seen.
    for (std::size_t i = 0; i < kRecentFileCount; ++i) {
        const RegistryValue value = Read(registry, kRecentFilesSection, RecentValueName(i));
        // Non-text and empty values are gaps; they are skipped without ending the loop.
        if (!value.IsText() || value.AsText().empty())
            continue;
        // The first occurrence of a path wins; a later repeat is dropped.
        if (std::find(files.begin(), files.end(), value.AsText()) == files.end())
            files.push_back(value.AsText());
    }
    return files;
}

void SaveRecentFiles(RegistryBackend& registry, const std::vector<std::string>& files)
{
    for (std::size_t i = 0; i < kRecentFileCount; ++i)
        Write(registry, kRecentFilesSection, RecentValueName(i),
              i < files.size() ? std::string_view(files[i]) : std::string_view());
}

std::vector<std::string> WithRecentFile(std::vector<std::string> files, const std::string& path)
{
    if (path.empty())
        return files;
    // Any earlier place of the path is taken out before it goes in front. Example: a full list of
    // eight that holds it moves it to the front and stays at eight; a new path makes nine, and the
    // oldest is cut.
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
    files.insert(files.begin(), path);
    if (files.size() > kRecentFileCount)
        files.resize(kRecentFileCount);
    return files;
}

std::vector<std::string> WithoutGoneFiles(const std::vector<std::string>& files,
                                          const std::function<bool(const std::string&)>& exists)
{
    std::vector<std::string> kept;
    for (const auto& file : files) {
        // `exists` is called once for each file, in list order.
        if (exists(file))
            kept.push_back(file);
    }
    return kept;
}

} // namespace settings
