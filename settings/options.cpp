/*
 * Moves the boolean options between Options and the store through kOptionTable, whose entries each
 * give a value name, on and off texts and a pointer to an Options member. LoadOptions reads each
 * value and changes an option only when the value converts, so options that are missing or garbled
 * keep what the caller put there. SaveOptions writes each text and then reads it back, because the
 * write reports no failure. The box functions map the options to 0 or 1 in table order and back.
 */
#include "settings/options.h"

#include <string>

namespace settings {
namespace {

// Equal but for ASCII case.
bool SameWord(std::string_view text, std::string_view word)
{
    // Checking sizes first keeps the indexing below in range for both texts.
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only A to Z are lowered, so bytes above 0x7F must match exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
        if (lower(text[i]) != lower(word[i]))
            return false;
    }
    return true;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether `text` is a decimal number, and whether it is not zero. Only the digits' being zero
// matters, so no number is ever computed: nothing depends on the C locale or on a range.
std::optional<bool> DecimalNumberIsNonZero(std::string_view text)
{
    // Only spaces are trimmed. A tab makes the text invalid.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    bool digits = false;
    bool nonZero = false;
    bool point = false;
    for (char c : text) {
        // A second point falls through to the invalid branch, so "1.2.3" gives nullopt.
        if (c == '.' && !point) {
            point = true;
        } else if (IsDigit(c)) {
            digits = true;
            nonZero = nonZero || c != '0';
        } else {
            return std::nullopt;
        }
    }
    // Texts with no digit, such as "" or "." or "-", are not numbers. For example, " -0.00 " gives
    // false and "0.5" gives true.
    if (!digits)
        return std::nullopt;
    return nonZero;
}

} // namespace

std::optional<bool> ConvertOptionValue(const RegistryValue& value)
{
    if (value.IsNumber())
        return value.AsNumber() != 0;
    if (!value.IsText())
        return std::nullopt;
    const std::string& text = value.AsText();
    // Any ASCII case matches, so "TRUE" and "true" are both accepted.
    if (SameWord(text, "True"))
        return true;
    if (SameWord(text, "False"))
        return false;
    return DecimalNumberIsNonZero(text);
}

void LoadOptions(RegistryBackend& registry, Options& options)
{
    for (const OptionEntry& entry : kOptionTable) {
        const RegistryValue value =
            ReadSetting(registry, kSettingsApplication, kSettingsSection,
                        std::string(entry.valueName), "", kHkeyCurrentUser, kSettingsBase);
        // The default "" converts to nullopt, so a missing value leaves the option unchanged.
        if (const std::optional<bool> on = ConvertOptionValue(value))
            options.*entry.option = *on;
    }
}

bool SaveOptions(RegistryBackend& registry, const Options& options)
{
    bool saved = true;
    for (const OptionEntry& entry : kOptionTable) {
        const std::string name(entry.valueName);
        const std::string_view text = options.*entry.option ? entry.onText : entry.offText;
        WriteSetting(registry, kSettingsApplication, kSettingsSection, name, text, kHkeyCurrentUser,
                     kSettingsBase);
        // The write says nothing of its failures: what the store holds afterwards does.
        const RegistryValue stored = ReadSetting(registry, kSettingsApplication, kSettingsSection,
                                                 name, "", kHkeyCurrentUser, kSettingsBase);
        // A failed check does not skip the remaining writes: WriteSetting runs for every entry,
        // and only this comparison is short-circuited.
        saved = saved && stored.IsText() && stored.AsText() == text;
    }
    return saved;
}

bool StoreCanBeRead(RegistryBackend& registry)
{
    KeyHandle key = kNoKey;
    // Only kAccessDenied counts as unreadable; any other status still reports the store as
    // readable. CloseKey runs even when opening failed.
    const Status status = registry.OpenKey(kHkeyCurrentUser, "", key);
    registry.CloseKey(key);
    return status != kAccessDenied;
}

std::array<int, kOptionCount> OptionBoxValues(const Options& options)
{
    std::array<int, kOptionCount> boxes{};
    for (std::size_t i = 0; i < kOptionTable.size(); ++i)
        boxes[i] = options.*kOptionTable[i].option ? 1 : 0;
    return boxes;
}

void TakeOptionBoxValues(Options& options, const std::array<int, kOptionCount>& boxes)
{
    for (std::size_t i = 0; i < kOptionTable.size(); ++i)
        options.*kOptionTable[i].option = boxes[i] != 0;
}

} // namespace settings
