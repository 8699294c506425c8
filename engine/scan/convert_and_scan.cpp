// One analysis as both programs run it: the lock, the optional line-end conversion, the scan.

#include "engine/io/input_lock.h"
#include "engine/io/line_ends.h"
#include "engine/scan/scan.h"

namespace engine {

namespace {

ScanOutcome NotAnalysed(ScanProblem problem)
{
    ScanOutcome outcome;
    outcome.Problem = std::move(problem);
    return outcome;
}

} // namespace

ScanOutcome ConvertAndScan(const std::string& path, AnalysisState& state,
                           const ScanOptions& options)
{
    Disk& disk = options.FileSystem ? *options.FileSystem : SystemDisk();
    // The file is locked from the conversion to the end of the swap; a run that may rewrite
    // the file or swap its copy in holds it alone.
    InputLock lock;
    const bool rewrites = options.ConvertLineEnds || (options.WriteCopy && options.OptCopyFile);
    const LockMode mode = rewrites ? LockMode::Exclusive : LockMode::Shared;
    if (lock.Acquire(disk, path, mode, options.LockWait, options.LockWaiting) ==
        InputLock::Result::Busy)
        return NotAnalysed({.Status = ScanStatus::InputLocked, .Path = path});

    bool converted = false;
    if (options.ConvertLineEnds) {
        const ConversionResult conversion = ConvertLineEnds(path, disk, &lock);
        // A file written meanwhile is told as it is for the scan; the file is as it was.
        if (conversion.Status == ConversionStatus::InputChanged)
            return NotAnalysed({.Status = ScanStatus::InputChanged, .Path = path});
        if (conversion.Failed()) {
            return NotAnalysed({.Status = ScanStatus::ConversionFailed,
                                .Path = conversion.Path,
                                .Error = conversion.Error,
                                .Conversion = conversion.Status});
        }
        converted = conversion.Status == ConversionStatus::Converted;
    }
    ScanOptions scan = options;
    scan.Lock = &lock;
    ScanOutcome outcome = ScanIgesFile(path, state, scan);
    outcome.Converted = converted;
    return outcome;
}

} // namespace engine
