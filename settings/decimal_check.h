#pragma once

// The check, at every start, that the user's decimal separator is a point, and its fix.

#include "settings/interaction.h"
#include "settings/registry_backend.h"

#include <optional>
#include <string>
#include <string_view>

namespace settings {

// Where the user's decimal separator is kept, under HKEY_CURRENT_USER.
inline constexpr std::string_view kInternationalKey = "Control Panel\\International";
inline constexpr std::string_view kDecimalValueName = "sDecimal";

// The string-table number of the message shown when the separator is not a point.
inline constexpr int kDecimalMessageText = 9006;

// Reads the user's decimal separator. Returns false when it is exactly "."; otherwise shows
// `message` (text 9006, OK button, no icon, the program's title as caption) and returns true once
// it is closed. A separator that can't be read counts as not a point.
bool test_decimal(RegistryBackend& registry, MessageSink& messages, const std::string& message);

// The command that opens the system's regional settings panel: on Windows
// "rundll32 shell32,Control_RunDLL intl.cpl"; elsewhere there is no such panel and nothing.
std::optional<std::string> RegionalSettingsCommand();

// Writes "." as the user's decimal separator (REG_SZ, creating the key when missing; a failure is
// shown by CreateKeyValue), then, when `panelCommand` is given, launches it minimised with focus,
// neither waiting for it nor minding a failure to start it. The write is always tried first.
void FixDecimalSeparator(
    RegistryBackend& registry, MessageSink& messages, Launcher& launcher,
    const std::optional<std::string>& panelCommand = RegionalSettingsCommand());

} // namespace settings
