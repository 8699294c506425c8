#pragma once

// The program's on/off options, their stored form and the procedures that load and store
// them. The check boxes belong to the desktop program: it takes kOptionTable for their names,
// caption and tooltip texts, and OptionBoxValues / TakeOptionBoxValues to move values across.

#include "settings/registry.h"
#include "settings/registry_backend.h"

#include <array>
#include <optional>
#include <string_view>

namespace settings {

// All are off at program start, before anything is read.
struct Options
{
    bool OptAutoClose = false;       // after a command-line analysis, show the error count and end
    bool OptCopyFile = false;        // after a scan with errors, the mended copy replaces the file
    bool OptConvertUnix = false;     // convert Unix line ends before each analysis
    bool OptRepairStructure = false; // repair in the mended copy what the file confirms

    bool operator==(const Options&) const = default;
};

// Where the options are stored: HKEY_CURRENT_USER\SOFTWARE\Brevantix V1.00\Settings.
inline constexpr std::string_view kSettingsBase = "SOFTWARE";
inline constexpr std::string_view kSettingsApplication = "Brevantix V1.00";
inline constexpr std::string_view kSettingsSection = "Settings";

struct OptionEntry
{
    bool Options::*option;
    std::string_view valueName; // stored as REG_SZ, `onText` or `offText`
    std::string_view checkBox;  // the check box of the options view
    int captionText;            // string-table numbers of its caption and tooltip
    int tooltipText;
    std::string_view onText = "True";
    std::string_view offText = "False";
};

// The options in the order in which they are loaded, taken from the boxes and stored. The
// first three are the program's own; the fourth, to repair the structure in the mended copy,
// is stored as "1" or "0".
inline constexpr std::array<OptionEntry, 4> kOptionTable = {{
    {&Options::OptAutoClose, "FermetureAutomatique", "CheckClose", 320, 321},
    {&Options::OptCopyFile, "CopieFile", "CheckCopieFichier", 322, 323},
    {&Options::OptConvertUnix, "Conversion_Automatique_Unix", "CheckConvertUnix2Dos", 324, 325},
    {&Options::OptRepairStructure, "RepairStructure", "CheckRepairStructure", 326, 327, "1", "0"},
}};
inline constexpr std::size_t kOptionCount = kOptionTable.size();

// A stored value as an option: "True" / "False" in any case; a decimal number (blanks around it,
// a sign, a fractional part after ".") or a 32-bit number, off for zero and on otherwise.
// Anything else, the empty text included, gives nothing.
std::optional<bool> ConvertOptionValue(const RegistryValue& value);

// Reads each option in table order with ReadSetting (empty default) and sets it when its value
// converts; an option whose value does not convert keeps its current value. Never fails.
void LoadOptions(RegistryBackend& registry, Options& options);

// Writes each option in table order with WriteSetting as its on or off text, all of them every
// time, and answers whether the store then holds every one as written (a failure does not stop
// the later writes).
bool SaveOptions(RegistryBackend& registry, const Options& options);

// Whether the store of the options can be read: false when it is something other than an
// ordinary file, or cannot be read (kAccessDenied). The values it holds are then left alone.
bool StoreCanBeRead(RegistryBackend& registry);

// The check box values for the options, in table order: 1 checked, 0 unchecked.
std::array<int, kOptionCount> OptionBoxValues(const Options& options);

// Takes check box values (table order) into the options: any value but 0 turns an option on.
void TakeOptionBoxValues(Options& options, const std::array<int, kOptionCount>& boxes);

} // namespace settings
