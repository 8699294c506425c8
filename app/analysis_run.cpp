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

std::string ScanFailureMessage(const std::string& path, const std::string& failure)
{
    return "The analysis of " + path + " did not go ahead:\r\n" + failure +
           ".\r\n\r\nCheck that the file and its folder can be read and written, then open it "
           "again.";
}

} // namespace app
