/*
 * Maps the program's options onto scan options and runs the engine's line-end conversion and scan,
 * turning any standard exception into an OutOfResources outcome so that none leaves AnalyseFile.
 * ExitStatusOf then sorts an outcome and the error tally into the three exit codes in a fixed
 * order: not analysed is checked before faults, and faults before sound.
 */
#include "app/analysis_run.h"

#include <exception>

namespace app {

engine::ScanOutcome AnalyseFile(const std::string& path, const settings::Options& options,
                                engine::AnalysisState& state, const ScanProgress& progress,
                                std::chrono::milliseconds lockWait, const std::atomic<bool>* stop)
{
    try {
        engine::ScanOptions scan;
        scan.OptCopyFile = options.OptCopyFile;
        scan.Repair = options.OptRepairStructure;
        // Set whatever the options say, so a mended copy is always asked for on this path.
        scan.WriteCopy = true;
        scan.ConvertLineEnds = options.OptConvertUnix;
        scan.Progress = progress;
        scan.LockWait = lockWait;
        scan.Stop = stop;
        return engine::ConvertAndScan(path, state, scan);
    } catch (const std::exception&) {
        // Memory or threads ran out: the analysis did not go ahead, the program goes on.
        engine::ScanOutcome outcome;
        outcome.Problem.Status = engine::ScanStatus::OutOfResources;
        return outcome;
    }
}

int ExitStatusOf(const engine::ScanOutcome& outcome, std::int32_t errorTotal)
{
    // The short-circuit order matters: Result is read only after the first two tests have passed.
    if (outcome.Failed() || !engine::ScanWentAhead(outcome) || outcome.Result->StoppedAtLine != 0)
        return kExitNotAnalysed;
    if (errorTotal != 0 || outcome.Findings.HasError())
        return kExitFaults;
    return kExitSound;
}

} // namespace app
