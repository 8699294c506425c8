#include "app/analysis_run.h"

#include "engine/input_lock.h"
#include "engine/line_ends.h"

#include <exception>

namespace app {

engine::ScanOutcome AnalyseFile(const std::string& path, const settings::Options& options,
                                engine::AnalysisState& state, const ScanProgress& progress,
                                std::chrono::milliseconds lockWait)
{
    try {
        // The file is locked from the conversion to the end of the swap, against a console
        // check or another window working on it at the same time.
        engine::InputLock lock;
        const engine::LockMode mode = options.OptCopyFile || options.OptConvertUnix
                                          ? engine::LockMode::Exclusive
                                          : engine::LockMode::Shared;
        if (lock.Acquire(engine::SystemDisk(), path, mode, lockWait) ==
            engine::InputLock::Result::Busy) {
            engine::ScanOutcome outcome;
            outcome.Failure = path + " is being checked by another process";
            return outcome;
        }
        if (options.OptConvertUnix) {
            engine::ConversionResult conversion =
                engine::ConvertLineEnds(path, engine::SystemDisk(), &lock);
            if (conversion.Status == engine::ConversionStatus::Failed) {
                // The file is as it was; the scan does not go ahead on it.
                engine::ScanOutcome outcome;
                outcome.Failure = conversion.InputChanged
                                      ? path + " changed while it was checked"
                                      : "the line-end conversion failed: " + conversion.Failure;
                return outcome;
            }
        }
        engine::ScanOptions scan;
        scan.OptCopyFile = options.OptCopyFile;
        scan.WriteCopy = true;
        scan.Progress = progress;
        scan.Lock = &lock;
        return engine::ScanIgesFile(path, state, scan);
    } catch (const std::exception& e) {
        // Memory or threads ran out: the analysis did not go ahead, the program goes on.
        engine::ScanOutcome outcome;
        outcome.Failure = std::string("the analysis ran out of resources (") + e.what() + ")";
        return outcome;
    }
}

int ExitStatusOf(const engine::ScanOutcome& outcome, std::int32_t errorTotal)
{
    if (!outcome.Failure.empty() || !engine::ScanWentAhead(outcome) ||
        outcome.Result->StoppedAtLine != 0)
        return kExitNotAnalysed;
    if (errorTotal != 0 || outcome.Findings.HasError())
        return kExitFaults;
    return kExitSound;
}

} // namespace app
