#pragma once

// The two forms of a file's report: the analysis tree as indented text, and one JSON object.

#include "engine/record/analysis.h"
#include "engine/scan/scan.h"
#include "report/analysis_tree.h"

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace report {

// What became of one file's check, as the JSON "status" tells it.
enum class Verdict
{
    Sound,       // read to its end, no fault (exit status 0)
    Faulty,      // read to its end, faults found (exit status 1)
    NotAnalysed, // nothing of it was read, or what was read does not count: missing, not an
                 // ordinary file, refused by the batch plan, locked by another process, changed
                 // while it was checked, its conversion failed, it or its copy could not be
                 // opened or created (exit status 2; "result" null or the empty record)
    Failed,      // read, but the scan stopped early, or a step after the reading failed (the
                 // copy could not take its name, the swap failed): the record and findings
                 // tell what was read (exit status 2)
};

// "sound", "faulty", "not-analysed", "failed".
const char* VerdictName(Verdict verdict);

// Everything known about one file after its check.
struct FileCheck
{
    std::string Path;       // the argument as given
    bool Converted = false; // the line-end conversion rewrote the file
    engine::ScanOutcome Outcome;
    engine::AnalysisState State; // the tally after the scan, labels and entity names filled
    Verdict Status = Verdict::Sound;
    // What went wrong, for NotAnalysed and Failed: the message on stderr without the program's
    // name ("a.igs: no such ordinary file").
    std::string Failure;
};

// The tree with every node expanded: each node on its own line, two spaces of indent per level,
// children under their parent in the order they were added. A node whose parent is missing (or
// whose key is taken) is dropped with its children, as the window drops it. Each line ends "\n".
std::string LayOutTree(const std::vector<TreeNode>& nodes);

// LayOutTree(BuildAnalysisTree(...)) written to `out`, the same bytes, the nodes of kept findings
// and repairs each made as it is written: the memory of a tree with millions of findings is that
// of the list that holds them.
void WriteAnalysisTree(std::ostream& out, const engine::AnalysisResult& result,
                       const engine::AnalysisState& state, const TextLookup& loadText,
                       const engine::FindingList* findings = nullptr,
                       const FindingWording& wording = {},
                       const engine::FindingList* repairs = nullptr,
                       const FindingWording& repairWording = {});

// The JSON object of one file, on one line without its end: "path", "status", "stop_code" (the
// stable code of the reason the scan stopped early, null when it did not), "result" (null
// when nothing was read), "errors" (slots 0 to 9), "converted", "copy" and "failure" (null for
// a sound or faulty file). Bytes of the file are taken as Latin-1; paths as UTF-8, invalid
// bytes replaced by U+FFFD, and then the raw name in base64 beside them ("path_bytes", and in
// "copy" "path_bytes" and "backup_bytes"). Does not throw on any content.
//
// With `wording`, the kept findings in file order as "findings" ({"code", "severity", "line",
// "column", "message"}) and the count of every code found as "finding_counts". The changes a
// repairing scan made in the mended copy as "repairs" ({"code" ("repaired-" and the finding's
// code), "line", "column", "old", "new" (null when the repair has no such text), "message",
// worded by `repairWording`}) in file order, and their count by code as "repair_counts"; both
// empty when nothing was repaired.
std::string JsonLine(const FileCheck& check, const FindingWording& wording = {},
                     const FindingWording& repairWording = {});

// JsonLine written to `out`, the same bytes, each finding and repair worded as it is written.
void WriteJsonLine(std::ostream& out, const FileCheck& check, const FindingWording& wording = {},
                   const FindingWording& repairWording = {});

// The JSON line of an argument that names a file checked under an earlier argument: "path",
// "same_as" and the earlier file's "status".
std::string SameAsJsonLine(const std::string& path, const std::string& earlier, Verdict status);

// The name of a copy's fate in the JSON output: "deleted", "kept", "replaced", "not written".
const char* FateName(engine::CopyFate fate);

// A text for a terminal: control characters (below 32, 127, and U+0080 to U+009F) and bytes
// that are not UTF-8 are shown as escapes ("\t", "\n", "\r", "\x1b", "\x9b"), as are the
// characters that turn the direction of text (U+202A to U+202E, U+2066 to U+2069, as
// "\u202e"), so that a name or a line of a file can neither move the cursor, hide text nor split
// a line of the output. Everything else stays as it is.
std::string VisibleText(std::string_view text);

// Whether `text` is well-formed UTF-8.
bool IsUtf8(std::string_view text);

// The bytes in base64 (RFC 4648, with padding).
std::string Base64(std::string_view bytes);

} // namespace report
