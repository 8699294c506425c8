#pragma once

// One analysis as the desktop program runs it, from the command line or from File > Open: the
// line-end conversion when the option asks for it, then the scan.

#include "engine/io/input_lock.h"
#include "engine/record/analysis.h"
#include "engine/scan/scan.h"
#include "settings/options.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace app {

// Told now and then during a scan: bytes read so far and the file's size.
using ScanProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Runs engine::ConvertAndScan on `path`: the lock against other runs (waiting a few seconds for
// one that holds it), the conversion of its line ends when `options.OptConvertUnix` is on, then
// the scan with `options.OptCopyFile`, writing the mended copy. The outcome is the scan's; when
// the file is locked by another process, the conversion fails, or the scan throws (memory or
// threads ran out, OutOfResources), an outcome without a record whose problem says what
// failed. Once `stop` is set, the scan ends as `Cancelled` after the piece it is reading,
// without a record and without leaving a copy. Does not throw.
engine::ScanOutcome AnalyseFile(const std::string& path, const settings::Options& options,
                                engine::AnalysisState& state, const ScanProgress& progress = {},
                                std::chrono::milliseconds lockWait = engine::kLockWait,
                                const std::atomic<bool>* stop = nullptr);

// The exit status of an unattended run, as brevantix-check gives it for one file: 0 when the
// file was analysed and has no fault, 1 when it has faults (a fault of the tally, `errorTotal`,
// or an error finding; warnings and notices are no faults), 2 when it could not be analysed
// (the scan passed a failure on, the path named no ordinary file, or the scan stopped early).
inline constexpr int kExitSound = 0;
inline constexpr int kExitFaults = 1;
inline constexpr int kExitNotAnalysed = 2;
int ExitStatusOf(const engine::ScanOutcome& outcome, std::int32_t errorTotal);

} // namespace app
