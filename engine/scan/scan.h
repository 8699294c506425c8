#pragma once

// The file scan: reads an IGES file as 80-column cards, counts what it holds and what is wrong
// with it, and writes a mended copy beside it.

#include "engine/io/disk.h"
#include "engine/io/input_lock.h"
#include "engine/record/analysis.h"
#include "engine/record/findings.h"
#include "engine/record/problem.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The scan reads its file in pieces of this size (a line may cross from one piece to the next).
// A file larger than one piece starts with a piece of kScanFirstPiece bytes, and each piece after
// it is twice the one before, up to kScanPieceSize: the scan waits only for the small first one,
// and each later one is read while the scan works on the one before.
inline constexpr std::size_t kScanPieceSize = std::size_t{2} << 20;
inline constexpr std::size_t kScanFirstPiece = kScanPieceSize / 8;

// One card split into its parts.
struct CardLine
{
    std::string_view DataPart; // columns 1 to 72, or the whole line when it is shorter
    std::string_view Letter;   // column 73; empty when the line is shorter
    std::int32_t SequenceNumber = 0;
};

// Splits a line into data part, section letter and sequence number (the number at the head of
// columns 74 to the end, rounded to 32 bits). Empty when the sequence number is beyond 32 bits.
// The result's views point into `line`.
std::optional<CardLine> SplitCardLine(std::string_view line);

struct ScanOptions
{
    // With faults found, the mended copy takes the input file's name and the input moves to
    // the backup name.
    bool OptCopyFile = false;
    // Write the mended copy at all. Off for read-only checks: then nothing is created, deleted
    // or renamed.
    bool WriteCopy = true;
    // Called now and then while reading, with the bytes read so far and the file's size.
    std::function<void(std::uint64_t done, std::uint64_t total)> Progress;
    // Read line ends exactly as written. Otherwise a file without any CR and with at least
    // one LF is read with LF line ends (the file is not touched; the copy has CR LF).
    bool StrictLineEnds = false;
    // Repair in the copy what the file itself confirms (a Terminate count, lines out of order,
    // pointers, back pointers and entity types that the rest of the file settles, a Global
    // Hollerith count, TABs); each repair is reported. A file whose copy was repaired keeps it.
    bool Repair = false;
    // Findings kept per code (their counts are exact); 0 keeps all.
    std::size_t MaxFindings = FindingList::kDefaultKept;
    // The file operations; the system's disk when empty.
    Disk* FileSystem = nullptr;
    // The lock the caller holds on the file (taken before a line-end conversion, say). When
    // empty, the scan locks the file itself for its run: exclusive when the copy may take the
    // file's name, shared otherwise, waiting up to kLockWait for another process.
    InputLock* Lock = nullptr;
    // How long the scan's own lock waits for another process.
    std::chrono::milliseconds LockWait = kLockWait;
    // For ConvertAndScan: convert Unix line ends first, and what to call (once) when the lock
    // begins to wait for another process.
    bool ConvertLineEnds = false;
    std::function<void()> LockWaiting{};
    // The copy is started when the first fault is counted (the file is then read again from its
    // start, copied as it is read), so that a sound file writes nothing. With this set it is
    // written from the first line on; the copy's bytes are the same either way.
    bool CopyFromTheStart = false;
    // Set (from any thread) to stop the scan: it is looked at after each piece read, and the
    // scan then ends as `Cancelled`, without a record, its temporary copy removed, the file as
    // it was.
    const std::atomic<bool>* Stop = nullptr;
    // Check the entities too: their parameter data against the layout of their type, their D
    // fields and form numbers (the parameter-*, directory-field, directory-value, form-number,
    // spline-* and subordinate-switch findings). Off for a check of the cards only.
    bool EntityChecks = true;
};

// What became of the mended copy at the end of a scan.
enum class CopyFate
{
    NotWritten, // the scan did not go ahead, the copy could not be made, or none was asked for
    Deleted,    // no fault was found
    Kept,       // faults were found: the copy stays beside the input
    Replaced,   // faults were found: the copy took the input's name, the input is the backup
};

struct ScanOutcome
{
    // The record; empty when the scan passed a failure on to its caller before or while it
    // read the file. A failure after the reading (the copy could not take its name or be
    // deleted, the swap failed) keeps the record and the findings.
    std::optional<AnalysisResult> Result;
    // How the scan ended: `Complete`, the reason it stopped (also in the record), or the
    // failure passed on to the caller (a file that could not be opened, created, deleted or
    // renamed; IsPassedOn says which).
    ScanProblem Problem;
    // Where each fault is, and the structure checks' findings; filled when there is a record.
    FindingList Findings;
    // The repairs made in the copy (with `Repair`), in the codes of the findings they mend.
    FindingList Repairs;
    std::string CopyPath;   // the mended copy's name ("" when the scan did not go ahead)
    std::string BackupPath; // the backup's name ("" when the scan did not go ahead)
    CopyFate Fate = CopyFate::NotWritten;
    bool Converted = false; // ConvertAndScan rewrote the file's line ends first

    // Whether a failure was passed on to the caller (Problem.Status in the second group).
    bool Failed() const { return IsPassedOn(Problem.Status); }
};

// Scans the file at `path` (used as given, a relative path against the current folder).
//
// An empty path or one that names no ordinary file gives a fresh record and touches nothing,
// `state` included. Otherwise the file is locked (see `ScanOptions::Lock`; another process
// holding it for the whole wait is passed on as `InputLocked`), the tally and `CommaDecimals`
// are reset, the file is read line by line (a line ends at CR or CR LF; in a file without any
// CR, at LF unless `StrictLineEnds`), faults are counted in `state.ErrorTally`, and the
// mended copy is written, as a new file under a temporary name beside the input, with the
// input's permission bits and owner. At its end the copy is synced and takes the name
// "<stem>_Modi.igs" (replacing a stale copy, never a link, folder or other non-ordinary file);
// then it is deleted when no fault was found, kept otherwise, or, with `OptCopyFile`, swapped
// in for the input ("<stem>.back", never replacing an existing backup). No file is ever written
// through a link. A link as `path` is followed: the copy, the backup and the swap are beside
// the file it names, under that file's stem, and the link is never renamed.
//
// The file's identity, size, time of last write and change time are compared before and after
// the reading and again just before the swap: a file that changed meanwhile is passed on as
// `InputChanged`, without a record, and no copy of it is kept or swapped in.
//
// A file in which no line has a section letter in column 73, or whose first 64 kB hold control
// bytes that no text holds and no such line, is passed on as `NotIges`: no record, the tally as
// reset, no copy kept, nothing swapped. A copy that cannot be created (a read-only disk) does
// not stop the analysis: the file is read and checked as without `WriteCopy`, and, when it
// needed a copy, `CannotCreateCopy` is passed on with the record.
//
// A failure while reading a line (a number beyond its integer's range, a negative entity type,
// a Global-section parse failure, a read or write failure) stops the reading: the record says
// where and why, the fault counts in slots 0 and 9, and the cut-short copy is kept under its own
// name. With `Repair` no cut-short copy is kept: the lines are placed and repaired when their
// numbers place them (placed_repair.h), else no copy is kept. The input file is never written.
// When the copy cannot be finished after such a stop, no copy is left and the failure is passed
// on.
ScanOutcome ScanIgesFile(const std::string& path, AnalysisState& state,
                         const ScanOptions& options = {});

// One analysis as both programs run it: locks the file against other runs (exclusive when the
// options may rewrite it or swap its copy in, waiting up to `options.LockWait` and calling
// `options.LockWaiting` when the wait begins), converts its line ends when
// `options.ConvertLineEnds` asks for it, then scans it with the lock held. A file locked by
// another process, or whose conversion failed, gives an outcome without a record whose problem
// says why (InputLocked, InputChanged, or ConversionFailed with the conversion's status); the
// file is as it was. `options.Lock` is not used.
ScanOutcome ConvertAndScan(const std::string& path, AnalysisState& state,
                           const ScanOptions& options = {});

// Whether the scan read the file: false when it passed a failure on before it could read, and
// when the path named no ordinary file (a folder, a device), for which the scan returns the
// empty record and names no mended copy.
bool ScanWentAhead(const ScanOutcome& outcome);

// The name of the mended copy and of the backup for a path.
std::string MendedCopyPath(std::string_view path);
std::string BackupPath(std::string_view path);

} // namespace engine
