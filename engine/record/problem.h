#pragma once

// The ways a scan, or the line-end conversion before it, can stop early or fail, as values: what
// happened, at which line, to which files, and what the system answered. The engine never words
// them; report/ does, in the user's language (and in the neutral wording of the JSON output).

#include "engine/base/system_error.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// How a scan ended. The first group stops the reading: the record says at which line, and the
// fault counts in slots 0 and 9. The second group is passed on to the caller.
enum class ScanStatus
{
    Complete, // the file was read to its end and the copy handled as asked
    // The reading stopped at a line.
    SequenceNumberOutOfRange,
    EntityTypeOutOfRange,
    NegativeEntityType,
    GlobalSectionUnreadable, // `ScanProblem::Global` says why
    ReadFailed,
    CopyWriteFailed,
    // Passed on to the caller.
    CannotExamine,
    CannotFollowLink, // the path is a link whose target could not be found
    LinkWithoutName,  // the link leads to a file without a name of its own (one deleted while
                      // open, say), or to something other than an ordinary file
    CannotOpenInput,
    CopyNameTaken, // something other than an ordinary file holds the copy's name
    CannotCreateCopy,
    CannotFinishCopy,  // writing, syncing or closing the copy failed after the reading stopped
    CannotPublishCopy, // the finished copy could not take its name
    CannotRemoveCopy,
    CannotRenameToBackup,
    CannotRenameCopyToInput,
    InputLocked,      // another process held the file's lock for the whole wait
    InputChanged,     // the file was written, cut short or replaced while it was checked
    NotIges,          // no line has a section letter in column 73, or the file is binary
    ConversionFailed, // the line-end conversion before the scan failed: `Conversion` says why
    OutOfResources,   // memory or threads ran out
    Cancelled,        // the caller asked the scan to stop (ScanOptions::Stop)
};

// Whether the status stops the reading at a line (the first group above).
constexpr bool StopsTheReading(ScanStatus status)
{
    return status >= ScanStatus::SequenceNumberOutOfRange && status <= ScanStatus::CopyWriteFailed;
}

// Whether the status is a failure passed on to the caller (the second group above).
constexpr bool IsPassedOn(ScanStatus status)
{
    return status > ScanStatus::CopyWriteFailed;
}

// The stable identifier of a status, as the JSON output gives it ("sequence-out-of-range").
std::string_view StatusCode(ScanStatus status);

// Why the Global-section parser could not read a section.
enum class GlobalFailure : std::uint8_t
{
    None,
    DelimiterDeclarationOutOfRange, // the count of "1H," is beyond 16 bits or negative
    LetterBeyondLimit,              // a Hollerith string's H beyond position 32767
    CountOutOfRange,                // a Hollerith count beyond 16 bits or negative
    StringBeyondLimit,              // a Hollerith string runs beyond position 32767
};

// How the line-end conversion ended. The statuses after NothingToConvert are failures, after
// which the file is as it was.
enum class ConversionStatus
{
    Converted,        // the file was rewritten
    NothingToConvert, // the file was left alone: DOS line ends, or no lone LF in it
    NoSuchFile,
    NotOrdinaryFile,   // the path names a folder, a device, a pipe
    CannotExamineFile, // the path itself could not be examined
    InputLocked,       // another process held the file's lock for the whole wait
    CannotFollowLink,
    CannotExamine,         // `Path` could not be examined
    TargetNotOrdinary,     // `Path`, the file a link names, is no ordinary file
    CannotOpen,            // `Path` could not be opened for reading
    CannotRead,            // reading `Path` failed
    TemporaryInTheWay,     // `Path`, the temporary name, is held by a folder or the like
    CannotRemoveStale,     // `Path`, a stale temporary file, could not be deleted
    CannotCreateTemporary, // `Path` could not be created
    CannotWrite,           // writing, syncing or closing `Path` failed
    InputChanged,          // `Path` was written or replaced while it was converted
    CannotReplace,         // the converted file could not take the name `Path`
};

// One stop or failure: what, at which line (0 for none), of which file, and the system's word.
struct ScanProblem
{
    ScanStatus Status = ScanStatus::Complete;
    std::uint64_t Line = 0;
    std::string Path{};                         // the file concerned, for the failures passed on
    std::string Target{};                       // the second name of a rename
    SystemError Error{};                        // what the system said
    GlobalFailure Global = GlobalFailure::None; // for GlobalSectionUnreadable
    ConversionStatus Conversion = ConversionStatus::Converted; // for ConversionFailed

    bool operator==(const ScanProblem&) const = default;
};

} // namespace engine
