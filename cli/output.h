#pragma once

// The two forms of a file's report: the analysis tree as indented text, and one JSON object.

#include "app/analysis_tree.h"
#include "engine/analysis.h"
#include "engine/scan.h"

#include <string>
#include <vector>

namespace cli {

// Everything known about one file after its check.
struct FileCheck
{
    std::string Path;       // the argument as given
    bool Converted = false; // the line-end conversion rewrote the file
    engine::ScanOutcome Outcome;
    engine::AnalysisState State; // the tally after the scan, labels and entity names filled
};

// The tree with every node expanded: each node on its own line, two spaces of indent per level,
// children under their parent in the order they were added. A node whose parent is missing (or
// whose key is taken) is dropped with its children, as the window drops it. Each line ends "\n".
std::string LayOutTree(const std::vector<app::TreeNode>& nodes);

// The JSON object of one file, on one line without its end: "path", "result" (null when the scan
// passed a failure on), "errors" (slots 0 to 9), "converted", "copy" and "failure". Bytes of the
// file are taken as Latin-1; paths as UTF-8, invalid bytes replaced by U+FFFD. Does not throw
// on any content.
//
// With `wording`, the kept findings in file order as "findings" ({"code", "severity", "line",
// "column", "message"}) and the count of every code found as "finding_counts".
std::string JsonLine(const FileCheck& check, const app::FindingWording& wording = {});

// The name of a copy's fate in the JSON output: "deleted", "kept", "replaced", "not written".
const char* FateName(engine::CopyFate fate);

} // namespace cli
