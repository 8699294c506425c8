#pragma once

// The record of one analysis, the error tally and the program-wide analysis state.
// Plain data: readers use the fields directly. Texts hold one character per byte of the file.

#include "engine/base/saturating.h"
#include "engine/record/problem.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Entity type numbers 0 to 514 have a counter and a name; a higher number is a fault.
inline constexpr int kEntityTypeCount = 515;

// The Global section's 26 parameters in the standard's order, then the version and drafting
// standard told in words. Absent, empty or unreadable parameters hold "" or 0.
struct GlobalSectionInfo
{
    std::string ParamDelimiterChar;
    std::string RecordDelimiterChar;
    std::string SenderProductId;
    std::string IgesFileName;
    std::string NativeSystemId;
    std::string PreprocessorVersion;
    std::int16_t IntegerBits = 0;
    std::int16_t SingleMaxPower = 0;
    std::int16_t SingleDigits = 0;
    std::int16_t DoubleMaxPower = 0;
    std::int16_t DoubleDigits = 0;
    std::string ReceiverProductId;
    double ModelScale = 0;
    std::int16_t UnitsFlag = 0;
    std::string UnitsName;
    std::int16_t LineWeightGradations = 0;
    double MaxLineWeight = 0;
    std::string CreationDate;
    double MinResolution = 0;
    double MaxCoordinate = 0;
    std::string AuthorName;
    std::string AuthorOrganization;
    std::int16_t VersionFlag = 0;
    std::int16_t DraftingStandardFlag = 0;
    std::string ModifiedDate;
    std::string ApplicationProtocol;
    std::string VersionText;
    std::string DraftingStandardText;

    bool operator==(const GlobalSectionInfo&) const = default;
};

// What one analysis of a file found. A fresh record has every text empty, every number 0 and no
// S lines. `StoppedAtLine` and `Stop` tell whether the scan read the file to its end.
struct AnalysisResult
{
    std::string FileName;
    std::string FullPath;
    std::int32_t SLineCount = 0;
    std::vector<std::string> SLines; // element i - 1 holds S line i
    std::int32_t GLineCount = 0;
    std::int32_t DLineCount = 0;
    std::int32_t PLineCount = 0;
    std::int32_t TLineCount = 0;
    std::string TLine;
    GlobalSectionInfo GlobalInfo;
    std::array<std::int32_t, kEntityTypeCount> EntityCounts{};
    // 0 when the file was read to its end, otherwise the number of the line that failed
    // (every line read counts, 1 for the first).
    std::uint32_t StoppedAtLine = 0;
    // Why the scan stopped early, as a value (report/ words it): `Complete` when it did not.
    ScanProblem Stop;
    // The file's line ends: "CRLF", "CR" or "LF" when every one is of that kind, "mixed" when
    // there are several kinds, "none" when the file has no CR and no LF.
    std::string LineEnds;

    bool operator==(const AnalysisResult&) const = default;
};

// One cell of the error tally.
struct ErrorCounter
{
    std::int32_t Found = 0;
    std::int32_t Corrected = 0;
    std::string Label; // the kind's display text, filled from the string table (text 1000 + slot)
};

// The slots of the error tally. Slot 0 is the total: every fault counted in another slot also
// adds 1 to its `Found`.
enum class ErrorSlot
{
    Total = 0,
    MissingTLine = 1,
    MissingLine = 2,
    LineTooLong = 3,
    CommaDecimal = 4,
    LineNumberInvalid = 5,
    EntityTypeUnknown = 6,
    GlobalParameterCount = 7,
    DirectoryParameterCount = 8,
    ScanStopped = 9,
};
inline constexpr int kErrorSlotCount = 10;

using ErrorTallyArray = std::array<ErrorCounter, kErrorSlotCount>;

// Counts one fault of `slot` (and in the total). `corrected` also counts it as mended. The
// counters stop at their largest value.
inline void CountFault(ErrorTallyArray& tally, ErrorSlot slot, bool corrected = false)
{
    SaturatingIncrement(tally[0].Found);
    auto& cell = tally[static_cast<std::size_t>(slot)];
    SaturatingIncrement(cell.Found);
    if (corrected)
        SaturatingIncrement(cell.Corrected);
}

// The state that outlives one operation: the tally of the last scan, the delimiters of the last
// Global section parsed, the decimal-comma flag and the entity type names. The desktop program
// keeps one for its whole run; the console checker makes a fresh one per file.
struct AnalysisState
{
    ErrorTallyArray ErrorTally;
    std::string ParamDelimiter = ",";
    std::string RecordDelimiter = ";";
    bool CommaDecimals = false;
    std::array<std::string, kEntityTypeCount> EntityNames;

    ErrorCounter& Tally(ErrorSlot slot) { return ErrorTally[static_cast<std::size_t>(slot)]; }
    const ErrorCounter& Tally(ErrorSlot slot) const
    {
        return ErrorTally[static_cast<std::size_t>(slot)];
    }
    std::int32_t ErrorTotal() const { return Tally(ErrorSlot::Total).Found; }
};

} // namespace engine
