#include "app/analysis_run.h"

#include "engine/line_ends.h"

namespace app {

engine::ScanOutcome AnalyseFile(const std::string& path, const settings::Options& options,
                                engine::AnalysisState& state, const ScanProgress& progress)
{
    if (options.OptConvertUnix)
        engine::ConvertUnixToDos(path);
    engine::ScanOptions scan;
    scan.OptCopyFile = options.OptCopyFile;
    scan.WriteCopy = true;
    scan.Progress = progress;
    return engine::ScanIgesFile(path, state, scan);
}

bool ScanWentAhead(const engine::ScanOutcome& outcome)
{
    return outcome.Result.has_value() && !outcome.CopyPath.empty();
}

} // namespace app
