/*
 * Checks and sets the current user's decimal separator. test_decimal reads the separator from the
 * registry and shows the given message when it is anything but ".". FixDecimalSeparator writes "."
 * back and then, if given a command, opens the regional settings with it. RegionalSettingsCommand
 * supplies that command, or nothing outside Windows.
 */
#include "settings/decimal_check.h"

#include "settings/registry.h"

namespace settings {

// Returns true after showing the message, false when the separator is already ".".
bool test_decimal(RegistryBackend& registry, MessageSink& messages, const std::string& message)
{
    std::string separator;
    ReadValueText(registry, kHkeyCurrentUser, std::string(kInternationalKey),
                  std::string(kDecimalValueName), separator);
    // The check is exact: "," fails it, and so does an empty separator, which is what stays when
    // nothing is read into it.
    if (separator == ".")
        return false;
    messages.ShowMessage(message, std::string(kProgramTitle), MessageIcon::None);
    return true;
}

std::optional<std::string> RegionalSettingsCommand()
{
#ifdef _WIN32
    return std::string("rundll32 shell32,Control_RunDLL intl.cpl");
#else
    // Outside Windows there is no panel, and FixDecimalSeparator then only writes the value.
    return std::nullopt;
#endif
}

void FixDecimalSeparator(RegistryBackend& registry, MessageSink& messages, Launcher& launcher,
                         const std::optional<std::string>& panelCommand)
{
    // Writes "." as a string value under the same key and name that test_decimal reads.
    CreateKeyValue(registry, messages, kHkeyCurrentUser, std::string(kInternationalKey),
                   std::string(kDecimalValueName), kRegSz, RegistryValue::Text("."));
    if (panelCommand)
        launcher.Launch(*panelCommand, WindowShow::MinimizedWithFocus);
}

} // namespace settings
