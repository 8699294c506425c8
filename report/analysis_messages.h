#pragma once

// What the desktop program tells the user about one analysis, in the user's language: the
// message when the scan passed a failure on, the message when the path names no file that can
// be analysed, and the status bar's line. Texts of the string table from 9100 on; no widgets.

#include "engine/scan/scan.h"
#include "report/analysis_tree.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace report {

// The message when the scan passed a failure on: "The analysis of PATH did not go ahead:", what
// failed (ProblemText, in the same language) with a full stop, an empty line, then what to
// check. Lines are separated by CR LF. Nothing when the table lacks one of the texts.
std::optional<std::string> ScanFailureMessage(const std::string& path,
                                              const engine::ScanProblem& failure,
                                              const TextLookup& loadText, const NameText& nameText);

// The message when the path names nothing that can be analysed (a folder, a device): "PATH is
// not a file that can be analysed.", then what to give instead, on two lines (CR LF).
// Nothing when the table lacks one of the texts.
std::optional<std::string> NotAFileMessage(const std::string& path, const TextLookup& loadText,
                                           const NameText& nameText);

// What the status bar says about one analysis whose scan returned a record.
struct AnalysisStatus
{
    std::string Path; // as the scan was given it
    // False when the path named no ordinary file (a folder, a device): nothing was read.
    bool WentAhead = false;
    std::int32_t ErrorTotal = 0; // Found of the tally's slot 0
    // Errors of the file's structure, told apart from the tally; told only when not 0.
    std::int32_t StructureErrors = 0;
    std::uint32_t StoppedAtLine = 0; // the line where the scan stopped early, 0 when it did not
    std::uint64_t Repairs = 0;       // the repairs made in the mended copy
    engine::CopyFate Fate = engine::CopyFate::NotWritten;
    std::string CopyPath;
    std::string BackupPath;

    bool operator==(const AnalysisStatus&) const = default;
};

// The status of a scan of `path` that returned a record (`outcome.Result` set), with the
// tally's total `errorTotal`, `structureErrors` errors of the file's structure and `repairs`
// repairs made in the mended copy.
AnalysisStatus StatusOfScan(const std::string& path, const engine::ScanOutcome& outcome,
                            std::int32_t errorTotal, std::int32_t structureErrors,
                            std::uint64_t repairs = 0);

// The status bar's line: the file's name, the errors found (and the structure errors when
// there are any, and the line where the scan stopped when it stopped early), then what became
// of the mended copy, by its name or its backup's, and the repairs made in it when there are
// any:
//   "part.igs: 2 error(s) found, mended copy kept as part_Modi.igs, 4 repair(s) in the mended
//   copy"
// For a path that named no ordinary file, the same sentence as NotAFileMessage's first line.
// Nothing when the table lacks one of the texts.
std::optional<std::string> StatusLine(const AnalysisStatus& status, const TextLookup& loadText,
                                      const NameText& nameText);

} // namespace report
